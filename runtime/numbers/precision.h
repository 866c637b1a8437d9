// What makes floating-point results the same on both targets. The image computes on the x87, which is
// set to round to 53 bits but keeps a wider exponent, and loads 64-bit integers without rounding at all.
// Only a store to memory gives the true double or float, so every result that a script can see passes
// through one of these functions. Where the processor computes in the declared type they cost nothing.
#pragma once

#include <cfloat>
#include <concepts>
#include <cstdint>

namespace kv {

namespace detail {

template <std::floating_point Real>
[[gnu::always_inline]] inline Real withoutExcessPrecision(Real value) {
    if constexpr (FLT_EVAL_METHOD != 0) {
        asm("" : "+m"(value));
    }
    return value;
}

} // namespace detail

// Both take an integer or a floating-point number of any width.
template <typename Number>
[[gnu::always_inline]] inline double roundToDouble(Number value) {
    return detail::withoutExcessPrecision(static_cast<double>(value));
}

template <typename Number>
[[gnu::always_inline]] inline float roundToFloat(Number value) {
    return detail::withoutExcessPrecision(static_cast<float>(value));
}

// Gives `long double` arithmetic its full 64-bit mantissa for as long as it lives. The compiler does not
// know that arithmetic depends on the setting and may move it across, so a computation takes its input
// from `pin` and hands its result to `pin`.
class ExtendedPrecision {
public:
    ExtendedPrecision() {
        asm volatile("fnstcw %0" : "=m"(saved_));
        if (isNarrowed()) {
            loadControlWord(saved_ | kFullMantissa);
        }
    }
    ~ExtendedPrecision() {
        if (isNarrowed()) {
            loadControlWord(saved_);
        }
    }
    ExtendedPrecision(const ExtendedPrecision&) = delete;
    ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

    template <typename Number>
    Number pin(Number value) const {
        asm volatile("" : "+m"(value));
        return value;
    }

private:
    static constexpr std::uint16_t kFullMantissa = 0x0300;

    static void loadControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }
    bool isNarrowed() const { return (saved_ & kFullMantissa) != kFullMantissa; }

    std::uint16_t saved_;
};

} // namespace kv
