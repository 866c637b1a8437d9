// What makes floating-point results the same on both targets. The image computes on the x87, which is
// set to round to 53 bits but keeps a wider exponent, and loads 64-bit integers without rounding at all.
// Only a store to memory gives the true double or float, so every result that a script can see passes
// through one of these functions. Where the processor computes in the declared type they cost nothing.
#pragma once

#include <cfloat>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace kv {

namespace detail {

template <std::floating_point Real>
[[gnu::always_inline]] inline Real withoutExcessPrecision(Real value) {
    if constexpr (FLT_EVAL_METHOD != 0) {
        asm("" : "+m"(value));
    }
    return value;
}

// The x87 rounds a result that is subnormal as a double twice: to 53 bits, and again when it is stored.
inline bool mayBeRoundedTwice(double result) {
    return FLT_EVAL_METHOD != 0 && __builtin_fabs(result) <= DBL_MIN && result != 0;
}

// Scaled by this, such a result is subnormal on the x87 too, and so is rounded only once.
inline constexpr long double kSubnormalScale = LDBL_MIN / DBL_MIN;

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

[[gnu::always_inline]] inline double roundedProduct(double a, double b) {
    const double product = a * b;
    if (detail::mayBeRoundedTwice(product)) [[unlikely]] {
        return roundToDouble(a * detail::kSubnormalScale * b / detail::kSubnormalScale);
    }
    return roundToDouble(product);
}

[[gnu::always_inline]] inline double roundedQuotient(double a, double b) {
    const double quotient = a / b;
    if (detail::mayBeRoundedTwice(quotient)) [[unlikely]] {
        return roundToDouble(a * detail::kSubnormalScale / b / detail::kSubnormalScale);
    }
    return roundToDouble(quotient);
}

// Calls a function whose `long double` arithmetic needs the full 64-bit mantissa. The compiler knows nothing
// of the setting: it would move arithmetic across a change, and undo one when it restores its own copy of the
// control word after a cast. So neither the caller nor the function may be inlined here.
template <typename Result, typename... Arguments>
[[gnu::noinline]] Result withExtendedPrecision(Result (*function)(Arguments...),
                                               std::type_identity_t<Arguments>... arguments) {
    constexpr uint16_t kFullMantissa = 0x0300;
    uint16_t saved = 0;
    asm volatile("fnstcw %0" : "=m"(saved));
    const uint16_t extended = saved | kFullMantissa;
    asm volatile("fldcw %1" : "+r"(function) : "m"(extended));
    const Result result = function(arguments...);
    asm volatile("fldcw %0" : : "m"(saved));
    return result;
}

} // namespace kv
