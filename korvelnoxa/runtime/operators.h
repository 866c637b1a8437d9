// What the operators mean. The machine and the fast path both call these, so the two cannot disagree; the
// numeric cases are inline, and all the rest is a call away. A boolean counts as the float 1 or 0. The
// program and line serve only the text of an error.
#pragma once

#include "korvelnoxa/frontend/errors.h"
#include "korvelnoxa/frontend/program.h"
#include "runtime/numbers/arithmetic.h"

namespace korvel::ruby {

inline bool bothIntegers(const RubyValue& a, const RubyValue& b) {
    return __builtin_expect(a.isInteger() && b.isInteger(), true);
}

inline bool bothFloats(const RubyValue& a, const RubyValue& b) {
    return __builtin_expect(a.isFloat() && b.isFloat(), true);
}

// The common pairs are tested first so that the compiler gives each a straight path of its own.
inline bool bothNumeric(const RubyValue& a, const RubyValue& b) {
    return bothIntegers(a, b) || bothFloats(a, b) || (a.isNumeric() && b.isNumeric());
}

// The integer within the tolerance of x, or else x.
inline RubyValue numericResult(double x) {
    const std::optional<long long> whole = kv::normalisedInteger(x);
    return whole ? RubyValue(*whole) : RubyValue(x);
}

// Arithmetic

struct FloatOperands {
    double a;
    double b;
};

inline FloatOperands requireNumbers(const RubyValue& a, const RubyValue& b, const Program& program,
                                    uint32_t line, const char* message) {
    if (bothFloats(a, b)) {
        return {a.asFloat(), b.asFloat()};
    }
    if (!bothNumeric(a, b)) {
        runtimeError(program, line, message);
    }
    return {a.asFloat(), b.asFloat()};
}

inline RubyValue addNumbers(const RubyValue& a, const RubyValue& b) {
    if (bothIntegers(a, b)) {
        return kv::wrappingAdd(a.asInteger(), b.asInteger());
    }
    return kv::roundToDouble(a.asFloat() + b.asFloat());
}

// The `+` of strings and arrays. An `a` that nothing else holds grows where it lies.
RubyValue joinValues(RubyValue a, const RubyValue& b, const Program& program, uint32_t line);

inline RubyValue addValues(const RubyValue& a, const RubyValue& b, const Program& program, uint32_t line) {
    return bothNumeric(a, b) ? addNumbers(a, b) : joinValues(a, b, program, line);
}

inline RubyValue subtractValues(const RubyValue& a, const RubyValue& b, const Program& program,
                                uint32_t line) {
    if (bothIntegers(a, b)) {
        return kv::wrappingSubtract(a.asInteger(), b.asInteger());
    }
    const auto [x, y] = requireNumbers(a, b, program, line, "operator '-' expects numeric values");
    return kv::roundToDouble(x - y);
}

inline RubyValue multiplyValues(const RubyValue& a, const RubyValue& b, const Program& program,
                                uint32_t line) {
    if (bothIntegers(a, b)) {
        return kv::wrappingMultiply(a.asInteger(), b.asInteger());
    }
    const auto [x, y] = requireNumbers(a, b, program, line, "operator '*' expects numeric values");
    return kv::roundedProduct(x, y);
}

inline RubyValue divideValues(const RubyValue& a, const RubyValue& b, const Program& program, uint32_t line) {
    const auto [x, y] = requireNumbers(a, b, program, line, "operator '/' expects numeric values");
    if (kv::isNegligible(y)) {
        runtimeError(program, line, "division by zero");
    }
    return kv::roundedQuotient(x, y);
}

inline RubyValue moduloValues(const RubyValue& a, const RubyValue& b, const Program& program, uint32_t line) {
    if (bothIntegers(a, b) && b.asInteger() != 0) {
        return kv::wrappingRemainder(a.asInteger(), b.asInteger());
    }
    const auto [x, y] = requireNumbers(a, b, program, line, "operator '%' expects numeric values");
    if (kv::isNegligible(y)) {
        runtimeError(program, line, "modulo by zero");
    }
    return kv::fmod(x, y);
}

inline RubyValue negateValue(const RubyValue& value, const Program& program, uint32_t line) {
    if (value.isInteger()) {
        return kv::wrappingNegate(value.asInteger());
    }
    if (!value.isNumeric()) {
        runtimeError(program, line, "unary '-' expects a numeric value");
    }
    return -value.asFloat();
}

// Comparison

// Two arrays or two maps. A pair that is met again inside itself counts as equal.
bool containersEqual(const RubyValue& a, const RubyValue& b);

inline bool valuesEqual(const RubyValue& a, const RubyValue& b) {
    if (a.kind() != b.kind()) {
        return bothNumeric(a, b) && kv::isNegligible(a.asFloat() - b.asFloat());
    }
    // The machine settles two integers itself, so strings are what most often reach here.
    if (a.isString()) [[likely]] {
        return a.asString() == b.asString();
    }
    switch (a.kind()) {
    case RubyValue::Kind::Nil:
        return true;
    case RubyValue::Kind::Integer:
        return a.asInteger() == b.asInteger();
    case RubyValue::Kind::Float:
    case RubyValue::Kind::Boolean:
        return a.asFloat() == b.asFloat();
    case RubyValue::Kind::String:
        return a.asString() == b.asString();
    case RubyValue::Kind::Function:
        return a.get<RubyValue::FunctionPtr>() == b.get<RubyValue::FunctionPtr>();
    default:
        return containersEqual(a, b);
    }
}

// `op` is Lt, Le, Gt or Ge.
template <class Number>
inline bool inOrder(Number a, Number b, OpCode op) {
    switch (op) {
    case OpCode::Lt:
        return a < b;
    case OpCode::Le:
        return a <= b;
    case OpCode::Gt:
        return a > b;
    default:
        return a >= b;
    }
}

inline bool numbersInOrder(const RubyValue& a, const RubyValue& b, OpCode op) {
    return bothIntegers(a, b) ? inOrder(a.asInteger(), b.asInteger(), op)
                              : inOrder(a.asFloat(), b.asFloat(), op);
}

// Negative, zero or positive; an error unless both are strings.
int compareStrings(const RubyValue& a, const RubyValue& b, const Program& program, uint32_t line);

inline RubyValue compareOrdered(const RubyValue& a, const RubyValue& b, OpCode op, const Program& program,
                                uint32_t line) {
    return bothNumeric(a, b) ? numbersInOrder(a, b, op) : inOrder(compareStrings(a, b, program, line), 0, op);
}

} // namespace korvel::ruby
