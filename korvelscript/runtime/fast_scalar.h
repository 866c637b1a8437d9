// A nil, int, float or bool outside a Variable, small enough to travel in a register. The scalar evaluator
// computes with these, and answers with one of kind None for what it does not handle.
//
// As a scalar, the number zero is false. As a Variable it is true.
#pragma once

#include "korvelscript/runtime/arithmetic.h"
#include "korvelscript/runtime/variable.h"

#include <bit>
#include <cstdint>

enum class FastScalarKind : uint8_t { None, Nil, Int, Float, Bool };

class FastScalarValue {
public:
    constexpr FastScalarValue() = default;
    FastScalarValue(FastScalarKind kind, uint32_t payload)
        : bits(static_cast<uint64_t>(kind) << 32 | payload) {}

    explicit operator bool() const { return bits != 0; }
    FastScalarKind kind() const { return static_cast<FastScalarKind>(bits >> 32); }
    bool is(FastScalarKind wanted) const { return bits >> 32 == static_cast<uint64_t>(wanted); }

    int32_t intValue() const { return static_cast<int32_t>(bits); } // 1 or 0 for a bool
    float floatValue() const { return std::bit_cast<float>(intValue()); }
    bool boolValue() const { return intValue() != 0; }

private:
    uint64_t bits = 0;
};

inline constexpr FastScalarValue kDeclined;

inline FastScalarValue makeFastScalarNil() {
    return {FastScalarKind::Nil, 0};
}

inline FastScalarValue makeFastScalarInt(int32_t number) {
    return {FastScalarKind::Int, static_cast<uint32_t>(number)};
}

inline FastScalarValue makeFastScalarFloat(float number) {
    return {FastScalarKind::Float, std::bit_cast<uint32_t>(number)};
}

inline FastScalarValue makeFastScalarBool(bool truth) {
    return {FastScalarKind::Bool, truth ? 1U : 0U};
}

inline bool fastScalarIsNumeric(FastScalarValue value) {
    return value.kind() >= FastScalarKind::Int;
}

[[gnu::always_inline]] inline bool fastScalarIsTruthy(FastScalarValue value) {
    return value.is(FastScalarKind::Float) ? value.floatValue() != 0 : value.boolValue();
}

[[gnu::always_inline]] inline double fastScalarToDouble(FastScalarValue value) {
    if (value.is(FastScalarKind::Float)) {
        return value.floatValue();
    }
    if (!fastScalarIsNumeric(value)) {
        throwNotNumeric();
    }
    return value.intValue();
}

inline int32_t fastScalarToInt(FastScalarValue value) {
    return value.is(FastScalarKind::Int) ? value.intValue() : truncateToInt(fastScalarToDouble(value));
}

[[gnu::always_inline]] inline Variable fastScalarToVariable(FastScalarValue value) {
    if (value.is(FastScalarKind::Int)) [[likely]] {
        return Variable::makeInt(value.intValue());
    }
    if (value.is(FastScalarKind::Float)) {
        return Variable::makeFloat(value.floatValue());
    }
    return value.is(FastScalarKind::Bool) ? Variable::makeBool(value.boolValue()) : Variable();
}

[[gnu::always_inline]] inline void assignFastScalarToVariable(Variable& variable, FastScalarValue value) {
    if (value.is(FastScalarKind::Int)) [[likely]] {
        variable.setInt(value.intValue());
    } else {
        variable = fastScalarToVariable(value);
    }
}

// Of kind None when the variable holds anything else.
[[gnu::always_inline]] inline FastScalarValue fastScalarOf(const Variable& variable) {
    if (variable.isInt()) [[likely]] {
        return makeFastScalarInt(variable.asInt());
    }
    if (variable.isFloat()) {
        return makeFastScalarFloat(variable.asFloat());
    }
    if (variable.isBool()) {
        return makeFastScalarBool(variable.asBool());
    }
    return variable.isNil() ? makeFastScalarNil() : kDeclined;
}

inline bool tryFastScalarFromVariable(const Variable& variable, FastScalarValue& out) {
    const FastScalarValue scalar = fastScalarOf(variable);
    if (scalar) {
        out = scalar;
    }
    return static_cast<bool>(scalar);
}

// `target op= right` for a numeric target and right side and any operator but `^`; otherwise false, and the
// target is left alone.
bool tryApplyFastScalarOperationInPlace(Variable& target, char operation, FastScalarValue right);
