// What the mathematical functions are made of: a double taken apart and put together, and power series.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kv::detail {

inline constexpr int kFractionBits = 52;
inline constexpr int kExponentBias = 1023;

// The magnitude mantissa * 2^exponent.
struct BinaryParts {
    std::uint64_t mantissa;
    int exponent;
};

// For a finite x other than 0. The mantissa has exactly 53 bits, also when x is subnormal.
inline BinaryParts decompose(double x) {
    constexpr std::uint64_t kLeadingBit = 1ULL << kFractionBits;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t fraction = bits & (kLeadingBit - 1);
    const int biased = static_cast<int>(bits >> kFractionBits) & 0x7FF;
    if (biased == 0) [[unlikely]] {
        const int shift = std::countl_zero(fraction) - std::countl_zero(kLeadingBit);
        return {fraction << shift, 1 - shift - kExponentBias - kFractionBits};
    }
    return {fraction | kLeadingBit, biased - kExponentBias - kFractionBits};
}

// x * 2^exponent, in two steps so that the exponent may be up to twice what a double holds.
template <typename Real>
Real scaleByPowerOfTwo(Real x, int exponent) {
    const auto power = [](int n) {
        return std::bit_cast<double>(static_cast<std::uint64_t>(n + kExponentBias) << kFractionBits);
    };
    return x * power(exponent / 2) * power(exponent - exponent / 2);
}

template <std::size_t Terms, typename Rule>
consteval std::array<long double, Terms> coefficients(Rule rule) {
    std::array<long double, Terms> result{};
    for (std::size_t i = 0; i < Terms; ++i) {
        result[i] = rule(static_cast<int>(i));
    }
    return result;
}

constexpr long double factorial(int n) {
    return n == 0 ? 1 : n * factorial(n - 1);
}

// c[0] + c[1] x + c[2] x^2 + ...
template <std::size_t Terms>
long double polynomial(const std::array<long double, Terms>& c, long double x) {
    long double sum = c[Terms - 1];
    for (std::size_t i = Terms - 1; i-- > 0;) {
        sum = sum * x + c[i];
    }
    return sum;
}

} // namespace kv::detail
