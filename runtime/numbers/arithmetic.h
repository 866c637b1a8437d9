// The number rules that the languages share: integer arithmetic that wraps, floats taken as integers, and
// the test by which a computed double becomes an integer again. None has an undefined case, and all are
// inline because they sit on the interpreters' hottest paths.
#pragma once

#include "runtime/numbers/mathematics.h"

#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>

namespace kv {

template <std::signed_integral Integer>
constexpr Integer wrappingAdd(Integer a, std::type_identity_t<Integer> b) {
    using Bits = std::make_unsigned_t<Integer>;
    return static_cast<Integer>(static_cast<Bits>(a) + static_cast<Bits>(b));
}

template <std::signed_integral Integer>
constexpr Integer wrappingSubtract(Integer a, std::type_identity_t<Integer> b) {
    using Bits = std::make_unsigned_t<Integer>;
    return static_cast<Integer>(static_cast<Bits>(a) - static_cast<Bits>(b));
}

template <std::signed_integral Integer>
constexpr Integer wrappingMultiply(Integer a, std::type_identity_t<Integer> b) {
    using Bits = std::make_unsigned_t<Integer>;
    return static_cast<Integer>(static_cast<Bits>(a) * static_cast<Bits>(b));
}

template <std::signed_integral Integer>
constexpr Integer wrappingNegate(Integer a) {
    return wrappingSubtract<Integer>(0, a);
}

// Truncating division by a divisor other than 0. The smallest integer divided by -1 is itself, remainder 0.
template <std::signed_integral Integer>
constexpr Integer wrappingDivide(Integer a, std::type_identity_t<Integer> b) {
    return b == -1 ? wrappingNegate(a) : a / b;
}

template <std::signed_integral Integer>
constexpr Integer wrappingRemainder(Integer a, std::type_identity_t<Integer> b) {
    return b == -1 ? 0 : a % b;
}

// Toward zero. NaN and every value out of range give the smallest integer.
template <std::signed_integral Integer>
inline Integer truncateTo(double x) {
    constexpr Integer kSmallest = std::numeric_limits<Integer>::min();
    return fabs(x) < -static_cast<double>(kSmallest) ? static_cast<Integer>(x) : kSmallest;
}

// The distance from 1 to the next double.
inline constexpr double kTolerance = 0x1p-52;

// False for NaN.
inline bool isNegligible(double difference) {
    return fabs(difference) <= kTolerance;
}

// The 64-bit integer within the tolerance of x, if there is one.
inline std::optional<long long> normalisedInteger(double x) {
    if (!(x >= -0x1p63 && x < 0x1p63)) {
        return std::nullopt;
    }
    const auto whole = static_cast<long long>(x);
    const double fraction = fabs(x - static_cast<double>(whole));
    if (fraction <= kTolerance) {
        return whole;
    }
    if (fraction >= 1 - kTolerance) [[unlikely]] {
        return x < 0 ? whole - 1 : whole + 1;
    }
    return std::nullopt;
}

} // namespace kv
