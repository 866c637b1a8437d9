// The only source of time. The machine offers programs no clock, so this one counts its own readings: each
// is one millisecond after the last.
#pragma once

#include <cstdint>
#include <ratio>

namespace kv::chrono {

template <typename Count, typename Period = std::ratio<1>>
class duration {
public:
    using rep = Count;
    using period = Period;

    constexpr explicit duration(Count count) : count_(count) {}
    constexpr Count count() const { return count_; }

private:
    Count count_;
};

using seconds = duration<long long>;
using milliseconds = duration<long long, std::milli>;
using microseconds = duration<long long, std::micro>;

// Truncates toward zero.
template <typename To, typename Count, typename Period>
constexpr To duration_cast(duration<Count, Period> from) {
    using Factor = std::ratio_divide<Period, typename To::period>;
    return To(from.count() * Factor::num / Factor::den);
}

namespace detail {

// The program's first reading is 0.
inline uint64_t next_clock_tick() {
    static constinit uint64_t ticks = 0;
    return ticks++;
}

} // namespace detail

} // namespace kv::chrono
