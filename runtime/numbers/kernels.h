// What the mathematical functions are made of: a double taken apart and put together, and a short series.
#pragma once

#include "runtime/numbers/precision.h"

#include <bit>
#include <cstdint>

namespace kv::detail {

inline constexpr int kFractionBits = 52;
inline constexpr int kExponentBias = 1023;

// The magnitude mantissa * 2^exponent.
struct BinaryParts {
    uint64_t mantissa;
    int exponent;
};

// For a finite x other than 0. The mantissa has exactly 53 bits, also when x is subnormal.
inline BinaryParts decompose(double x) {
    constexpr uint64_t kLeadingBit = 1ULL << kFractionBits;
    const auto bits = std::bit_cast<uint64_t>(x);
    const uint64_t fraction = bits & (kLeadingBit - 1);
    const int biased = static_cast<int>(bits >> kFractionBits) & 0x7FF;
    if (biased == 0) [[unlikely]] {
        const int shift = std::countl_zero(fraction) - std::countl_zero(kLeadingBit);
        return {fraction << shift, 1 - shift - kExponentBias - kFractionBits};
    }
    return {fraction | kLeadingBit, biased - kExponentBias - kFractionBits};
}

// x * 2^exponent, in two steps so that the exponent may be up to twice what a double holds.
inline double scaleByPowerOfTwo(double x, int exponent) {
    const auto power = [](int n) {
        return std::bit_cast<double>(static_cast<uint64_t>(n + kExponentBias) << kFractionBits);
    };
    return roundToDouble(x * power(exponent / 2) * power(exponent - exponent / 2));
}

// For an x within the range of the result. The sum has no room for a fraction, so the addition rounds; a cast
// would make the x87 change its rounding mode and back.
inline int32_t nearestInteger(double x) {
    return static_cast<int32_t>(std::bit_cast<uint64_t>(x + 0x1.8p52));
}

// c0 + c1 x + c2 x^2 + c3 x^3, grouped so that the halves are computed side by side.
inline double cubic(double x, double c0, double c1, double c2, double c3) {
    return (c0 + c1 * x) + x * x * (c2 + c3 * x);
}

} // namespace kv::detail
