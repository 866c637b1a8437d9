// KorvelScript's numbers: ints are 32 bits and wrap, floats are single precision, and a bool counts as
// 1 or 0. Every evaluator does its arithmetic with these functions, so that all of them agree on the edges.
#pragma once

#include "korvelscript/runtime/value_errors.h"
#include "korvelscript/runtime/variable.h"
#include "runtime/numbers/arithmetic.h"
#include "runtime/numbers/precision.h"

#include <cstdint>

// NaN and numbers beyond the int range give the smallest int.
inline int32_t truncateToInt(double number) {
    return kv::truncateTo<int32_t>(number);
}

inline double toDouble(const Variable& value) {
    if (value.isInt()) {
        return value.asInt();
    }
    if (value.isFloat()) {
        return value.asFloat();
    }
    if (!value.isBool()) {
        throwNotNumeric();
    }
    return value.asBool() ? 1.0 : 0.0;
}

inline int32_t toInt(const Variable& value) {
    return value.isInt() ? value.asInt() : truncateToInt(toDouble(value));
}

inline float toFloat(const Variable& value) {
    return value.isFloat() ? value.asFloat() : kv::roundToFloat(toDouble(value));
}

inline int32_t addInts(int32_t a, int32_t b) {
    return kv::wrappingAdd(a, b);
}

inline int32_t subtractInts(int32_t a, int32_t b) {
    return kv::wrappingSubtract(a, b);
}

inline int32_t multiplyInts(int32_t a, int32_t b) {
    return kv::wrappingMultiply(a, b);
}

inline int32_t negateInt(int32_t a) {
    return kv::wrappingNegate(a);
}

inline int32_t divideInts(int32_t a, int32_t b) {
    if (b == 0) {
        throwDivisionByZero();
    }
    return kv::wrappingDivide(a, b);
}

inline int32_t remainderOfInts(int32_t a, int32_t b) {
    if (b == 0) {
        throwDivisionByZero();
    }
    return kv::wrappingRemainder(a, b);
}

inline float addFloats(float a, float b) {
    return kv::roundToFloat(a + b);
}

inline float subtractFloats(float a, float b) {
    return kv::roundToFloat(a - b);
}

inline float multiplyFloats(float a, float b) {
    return kv::roundToFloat(a * b);
}

// The operator `/`, which gives a float whatever it divides.
inline float divideAsFloats(double a, double b) {
    if (b == 0) {
        throwDivisionByZero();
    }
    return kv::roundToFloat(a / b);
}

inline float remainderOfFloats(float a, float b) {
    if (b == 0) {
        throwDivisionByZero();
    }
    return kv::roundToFloat(kv::fmod(a, b));
}

// `target op= value` without a temporary, for every case but `^` and operands that `op` does not take; then
// it answers false and leaves the target alone. Appending to a string is amortised O(1).
bool tryApplyOperationInPlace(Variable& target, char op, const Variable& value);
