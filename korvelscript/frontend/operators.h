// The binary operators other than `and` and `or`, on the operands that every evaluator treats alike. The
// operator is a template argument, so that an evaluator chooses it once and then runs straight through.
#pragma once

#include "korvelscript/frontend/token.h"
#include "korvelscript/korvelscript.h"
#include "korvelscript/runtime/arithmetic.h"
#include "korvelscript/runtime/fast_scalar.h"
#include "runtime/numbers/mathematics.h"

using Operator = BinaryOperatorKind;

constexpr bool isComparison(Operator op) {
    // The six comparisons have to stay next to each other in the enum, with Eq first and Ge last,
    // or this range test takes in the wrong operators.
    return op >= Operator::Eq && op <= Operator::Ge;
}

// Whether two ints give an int or a bool.
constexpr bool staysExact(Operator op) {
    // Div and Pow give a float even for two ints: applyToScalars makes 6 / 2 the float 3.
    return op != Operator::Div && op != Operator::Pow;
}

// The character by which performOperation knows an arithmetic operator.
constexpr char symbolOf(Operator op) {
    // The characters follow the order of the enumerators from Add on, so a new or moved arithmetic
    // operator has to change both. A comparison has no character here and must not be passed.
    return "+-*/\\%^"[static_cast<int>(op) - static_cast<int>(Operator::Add)];
}

// Calls `visit` with the operator as its template argument.
template <class Visit>
inline auto visitOperator(Operator op, Visit visit) {
    // The return type is deduced from all the branches together, so a visitor has to return the
    // same type for every operator.
    switch (op) {
    case Operator::Eq:
        return visit.template operator()<Operator::Eq>();
    case Operator::Ne:
        return visit.template operator()<Operator::Ne>();
    case Operator::Lt:
        return visit.template operator()<Operator::Lt>();
    case Operator::Gt:
        return visit.template operator()<Operator::Gt>();
    case Operator::Le:
        return visit.template operator()<Operator::Le>();
    case Operator::Ge:
        return visit.template operator()<Operator::Ge>();
    case Operator::Add:
        return visit.template operator()<Operator::Add>();
    case Operator::Sub:
        return visit.template operator()<Operator::Sub>();
    case Operator::Mul:
        return visit.template operator()<Operator::Mul>();
    case Operator::Div:
        return visit.template operator()<Operator::Div>();
    case Operator::IntDiv:
        return visit.template operator()<Operator::IntDiv>();
    case Operator::Mod:
        return visit.template operator()<Operator::Mod>();
    // Anything that is not named above lands here and is taken for Pow, None included, so callers
    // have to sort out None first.
    default:
        return visit.template operator()<Operator::Pow>();
    }
}

template <Operator Op, class Number>
bool compareNumbers(Number a, Number b) {
    // `Op` is a constant, so only one branch is ever live in an instance. With a NaN among
    // doubles, Ne is true and the other five are false.
    switch (Op) {
    case Operator::Eq:
        return a == b;
    case Operator::Ne:
        return a != b;
    case Operator::Lt:
        return a < b;
    case Operator::Gt:
        return a > b;
    case Operator::Le:
        return a <= b;
    default:
        return a >= b;
    }
}

template <Operator Op>
requires(staysExact(Op)) inline FastScalarValue applyToInts(int32_t a, int32_t b) {
    // The constraint keeps Div and Pow out, which leaves only the comparisons for the default
    // branch.
    switch (Op) {
    case Operator::Add:
        return makeFastScalarInt(addInts(a, b));
    case Operator::Sub:
        return makeFastScalarInt(subtractInts(a, b));
    case Operator::Mul:
        return makeFastScalarInt(multiplyInts(a, b));
    case Operator::IntDiv:
        return makeFastScalarInt(divideInts(a, b));
    case Operator::Mod:
        return makeFastScalarInt(remainderOfInts(a, b));
    default:
        return makeFastScalarBool(compareNumbers<Op>(a, b));
    }
}

// The arithmetic of scalars that are not both ints.
template <Operator Op>
inline float applyToDoubles(double a, double b) {
    // Each result is worked out in double and rounded to float once, at the end. applyToScalars
    // also instantiates this for IntDiv but returns before the call, which matters because the
    // default branch would compute a power.
    switch (Op) {
    case Operator::Add:
        return kv::roundToFloat(a + b);
    case Operator::Sub:
        return kv::roundToFloat(a - b);
    case Operator::Mul:
        return kv::roundToFloat(a * b);
    case Operator::Div:
        return divideAsFloats(a, b);
    case Operator::Mod:
        // This has to come before fmod, which gives NaN for a zero divisor instead of raising an
        // error. The test also holds for -0.0.
        if (b == 0) {
            throwDivisionByZero();
        }
        return kv::roundToFloat(kv::fmod(a, b));
    default:
        return kv::roundToFloat(kv::pow(a, b));
    }
}

// Declines for nil, except to say whether it equals something. Only `b` may have been declined already.
template <Operator Op>
inline FastScalarValue applyToScalars(FastScalarValue a, FastScalarValue b) {
    if (!fastScalarIsNumeric(a) || !fastScalarIsNumeric(b)) {
        // A declined `b` stays declined. Otherwise two nils have the same kind and are equal,
        // while nil and 1 differ in kind, so Ne gives false == false, which is true.
        const bool comparesNil = b && (Op == Operator::Eq || Op == Operator::Ne);
        return comparesNil ? makeFastScalarBool((a.kind() == b.kind()) == (Op == Operator::Eq)) : kDeclined;
    }
    if constexpr (isComparison(Op)) {
        return makeFastScalarBool(compareNumbers<Op>(fastScalarToDouble(a), fastScalarToDouble(b)));
    } else {
        if constexpr (staysExact(Op)) {
            // IntDiv turns even float operands into ints first. The other exact operators do so
            // only when neither side is a float, so 1 + 2.5 goes on to the doubles below and gives
            // 3.5.
            if (Op == Operator::IntDiv || (!a.is(FastScalarKind::Float) && !b.is(FastScalarKind::Float))) {
                return applyToInts<Op>(fastScalarToInt(a), fastScalarToInt(b));
            }
        }
        return makeFastScalarFloat(applyToDoubles<Op>(fastScalarToDouble(a), fastScalarToDouble(b)));
    }
}

template <Operator Op>
inline Variable applyToVariables(const Variable& a, const Variable& b) {
    if constexpr (staysExact(Op)) {
        if (a.isInt() && b.isInt()) [[likely]] {
            return fastScalarToVariable(applyToInts<Op>(a.asInt(), b.asInt()));
        }
    }
    if constexpr (Op == Operator::Eq || Op == Operator::Ne) {
        // Two strings are compared directly; every other pair, mixed kinds included, is left to
        // variablesEqual.
        const bool equal =
            a.isString() && b.isString() ? a.asString() == b.asString() : KorvelScript::variablesEqual(a, b);
        return Variable::makeBool(equal == (Op == Operator::Eq));
    } else if constexpr (isComparison(Op)) {
        // compareVariables gives an ordering as an int, and the operator is then applied to that
        // int and 0: `a < b` holds when the ordering is below 0.
        return Variable::makeBool(compareNumbers<Op>(KorvelScript::compareVariables(a, b), 0));
    } else {
        // Only Add, Sub, Mul and Div of two floats are done here. Mod, IntDiv and Pow of floats,
        // and an int with a float, go to performOperation.
        if (Op <= Operator::Div && a.isFloat() && b.isFloat()) {
            return Variable::makeFloat(applyToDoubles<Op>(a.asFloat(), b.asFloat()));
        }
        return KorvelScript::performOperation(a, symbolOf(Op), b);
    }
}

constexpr const char* kNegationNeedsNumber = "Unary '-' requires a numeric value";

// Declines for anything but a number.
inline FastScalarValue negateScalar(FastScalarValue value) {
    if (value.is(FastScalarKind::Float)) {
        return makeFastScalarFloat(-value.floatValue());
    }
    // Any number that is not a float is negated as an int, so the result is an int as well.
    return fastScalarIsNumeric(value) ? makeFastScalarInt(negateInt(value.intValue())) : kDeclined;
}
