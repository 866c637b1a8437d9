// The mathematical functions, without a C library. They use only operations whose results IEEE 754 fixes
// to the bit, never the processor's transcendental instructions, so every machine gives the same answer.
#pragma once

#include "runtime/numbers/precision.h"

#include <limits>

namespace kv {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline double fabs(double x) {
    return __builtin_fabs(x);
}

inline float fabsf(float x) {
    return __builtin_fabsf(x);
}

// The smallest int is its own absolute value.
constexpr int abs(int x) {
    return x < 0 ? static_cast<int>(0U - static_cast<unsigned>(x)) : x;
}

inline bool isnan(double x) {
    return __builtin_isnan(x);
}

inline bool isfinite(double x) {
    return fabs(x) <= std::numeric_limits<double>::max();
}

inline bool signbit(double x) {
    return __builtin_signbit(x);
}

inline double copysign(double magnitude, double sign) {
    return __builtin_copysign(magnitude, sign);
}

inline double trunc(double x) {
    constexpr double kNoFractionFrom = 0x1p52;
    return fabs(x) < kNoFractionFrom ? copysign(static_cast<double>(static_cast<long long>(x)), x) : x;
}

inline double floor(double x) {
    const double whole = trunc(x);
    return whole > x ? whole - 1 : whole;
}

inline double ceil(double x) {
    const double whole = trunc(x);
    return whole < x ? whole + 1 : whole;
}

// Halves go away from zero.
inline double round(double x) {
    const double whole = trunc(x);
    return fabs(x - whole) >= 0.5 ? whole + copysign(1, x) : whole;
}

// Only for values in the range of the result.
inline long long llround(double x) {
    return static_cast<long long>(round(x));
}

inline double sqrt(double x) {
    return roundToDouble(__builtin_sqrt(x));
}

// Exact, with the sign of x.
double fmod(double x, double y);

// These four are always within one unit in the last place, and nearly always correctly rounded.
double sin(double x);
double cos(double x);
double log(double x);
double pow(double x, double y);

} // namespace kv
