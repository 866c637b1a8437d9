// Arithmetic. It works on Number, which owns nothing and so travels in registers. Integers that overflow go
// on in doubles, and a double that comes out whole is an integer again.
#pragma once

#include "runtime/numbers/arithmetic.h"

namespace korvel::lua {

// An integer, a float, or the mere fact that a value was neither.
class Number {
public:
    Number() : integer_(0), kind_(Kind::None) {}
    Number(long long integer) : integer_(integer), kind_(Kind::Integer) {}
    Number(double real) : real_(real), kind_(Kind::Float) {}

    explicit operator bool() const { return kind_ != Kind::None; }
    bool isInteger() const { return kind_ == Kind::Integer; }
    long long integer() const { return integer_; }
    double asFloat() const { return isInteger() ? kv::roundToDouble(integer_) : real_; }

private:
    enum class Kind : uintptr_t { None, Integer, Float };

    union {
        long long integer_;
        double real_;
    };
    Kind kind_;
};

[[gnu::always_inline]] inline bool areIntegers(Number a, Number b) {
    return __builtin_expect(a.isInteger() && b.isInteger(), true);
}

[[gnu::always_inline]] inline Number numericResult(double computed) {
    const double real = kv::roundToDouble(computed);
    if (const auto whole = kv::normalisedInteger(real)) {
        return *whole;
    }
    return real;
}

[[gnu::always_inline]] inline Number addNumbers(Number a, Number b) {
    if (long long sum; areIntegers(a, b) && !__builtin_add_overflow(a.integer(), b.integer(), &sum)) {
        return sum;
    }
    return numericResult(a.asFloat() + b.asFloat());
}

[[gnu::always_inline]] inline Number subtractNumbers(Number a, Number b) {
    if (long long rest; areIntegers(a, b) && !__builtin_sub_overflow(a.integer(), b.integer(), &rest)) {
        return rest;
    }
    return numericResult(a.asFloat() - b.asFloat());
}

[[gnu::always_inline]] inline Number multiplyNumbers(Number a, Number b) {
    if (long long product; areIntegers(a, b) && !__builtin_mul_overflow(a.integer(), b.integer(), &product)) {
        return product;
    }
    return numericResult(a.asFloat() * b.asFloat());
}

// A quotient stays a float even when it is whole.
[[gnu::always_inline]] inline Number divideNumbers(Number a, Number b) {
    return kv::roundedQuotient(a.asFloat(), b.asFloat());
}

inline Number floatRemainder(double a, double b) {
    return numericResult(kv::fmod(a, b));
}

// The divisor is not zero. The result takes the sign of the dividend.
[[gnu::always_inline]] inline Number moduloNumbers(Number a, Number b) {
    if (!areIntegers(a, b)) [[unlikely]] {
        return floatRemainder(a.asFloat(), b.asFloat());
    }
    // A 32-bit division is much the cheaper, most of all on a 32-bit machine.
    if (static_cast<uint64_t>(a.integer() | b.integer()) <= UINT32_MAX) {
        return static_cast<long long>(static_cast<uint32_t>(a.integer()) %
                                      static_cast<uint32_t>(b.integer()));
    }
    return kv::wrappingRemainder(a.integer(), b.integer());
}

inline Number negateNumber(Number number) {
    return subtractNumbers(0LL, number);
}

// Too close to zero to divide by or to count in.
[[gnu::always_inline]] inline bool isZero(Number number) {
    return number.isInteger() ? number.integer() == 0 : kv::isNegligible(number.asFloat());
}

} // namespace korvel::lua
