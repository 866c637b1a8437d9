/*
 * Applies a script's binary operators to two values, either into a new value or into the left
 * operand. Joining text is considered first, when + meets a string; otherwise both operands must
 * be numeric and the operator selects a function for ints or floats. The form that takes the
 * operator as a string accepts a single character and passes it on. The in-place form shares the
 * same helpers, so both give the same results, but it answers false where it does not apply.
 * Nothing is kept between calls.
 */
#include "korvelscript/runtime/arithmetic.h"

#include "korvelscript/korvelscript.h"
#include "runtime/numbers/mathematics.h"
#include "runtime/numbers/number_text.h"

#include <optional>

namespace {

// Chooses only the wording of an error. What is really supported is decided by the switch in
// operateOnNumbers.
constexpr kv::string_view kOperators = "+-*/\\%^";

bool fitsInt(int64_t number) {
    return number >= INT32_MIN && number <= INT32_MAX;
}

// By repeated squaring; empty when the result is no int.
std::optional<int32_t> exactPower(int64_t base, int32_t exponent) {
    int64_t result = 1;
    for (; exponent > 0; exponent /= 2, base *= base) {
        // Both factors are held to the int range before each multiplication, so no product exceeds
        // 64 bits. For 3 to the 5th, the result goes 3, 3, 243 while the base goes 3, 9, 81. The
        // last squaring goes unchecked because it is never used.
        if (!fitsInt(base)) {
            return std::nullopt;
        }
        result *= exponent % 2 == 1 ? base : 1;
        if (!fitsInt(result)) {
            return std::nullopt;
        }
    }
    return static_cast<int32_t>(result);
}

Variable power(const Variable& base, const Variable& exponent) {
    // A negative exponent, or a result beyond the int range, falls through to a float: 2^10 is the
    // int 1024, but 2^-1 is 0.5.
    if (base.isInt() && exponent.isInt() && exponent.asInt() >= 0) {
        if (const std::optional<int32_t> exact = exactPower(base.asInt(), exponent.asInt())) {
            return Variable::makeInt(*exact);
        }
    }
    const double result = kv::pow(toDouble(base), toDouble(exponent));
    // Refuses what has no finite answer, such as 0^-1 or the square root of a negative number.
    require(kv::isfinite(result), "Invalid exponentiation result");
    return Variable::makeFloat(kv::roundToFloat(result));
}

template <auto OnInts, auto OnFloats>
Variable combine(const Variable& a, const Variable& b) {
    // One float is enough to make the result a float. Two bools are added as ints, so true + true
    // is 2.
    if (a.isFloat() || b.isFloat()) {
        return Variable::makeFloat(OnFloats(toFloat(a), toFloat(b)));
    }
    return Variable::makeInt(OnInts(toInt(a), toInt(b)));
}

[[noreturn]] void throwUnsupported(kv::string_view op) {
    if (op.size() == 1 && kOperators.contains(op)) {
        throwRuntimeError("Unsupported operation '", op, "' between types");
    }
    throwRuntimeError("Unsupported operation: ", op);
}

Variable operateOnNumbers(const Variable& a, char op, const Variable& b) {
    switch (op) {
    case '+':
        return combine<addInts, addFloats>(a, b);
    case '-':
        return combine<subtractInts, subtractFloats>(a, b);
    case '*':
        return combine<multiplyInts, multiplyFloats>(a, b);
    case '/':
        return Variable::makeFloat(divideAsFloats(toDouble(a), toDouble(b)));
    case '\\':
        return Variable::makeInt(divideInts(toInt(a), toInt(b)));
    case '%':
        return combine<remainderOfInts, remainderOfFloats>(a, b);
    case '^':
        return power(a, b);
    default:
        throwUnsupported({&op, 1});
    }
}

bool joinsText(const Variable& a, char op, const Variable& b) {
    return op == '+' && (a.isString() || b.isString());
}

Variable join(kv::string_view left, kv::string_view right) {
    requireStringSize(uint64_t{left.size()} + right.size());
    return Variable(left + right);
}

Variable joinDisplayTexts(const Variable& a, const Variable& b) {
    // One operand is known to be a string, so when b is an int it must be a, whose text is then
    // read without a copy. The digits live in a temporary that lasts until the join is done.
    if (b.isInt()) {
        return join(a.asString(), kv::DecimalText(b.asInt()).view());
    }
    return join(a.toString(), b.toString());
}

} // namespace

Variable KorvelScript::performOperation(const Variable& a, char op, const Variable& b) {
    // Must come before the numeric check, which would refuse the string operand.
    if (joinsText(a, op, b)) {
        return joinDisplayTexts(a, b);
    }
    if (!a.isNumeric() || !b.isNumeric()) {
        throwUnsupported(kv::string(1, op));
    }
    return operateOnNumbers(a, op, b);
}

Variable KorvelScript::performOperation(const Variable& a, const kv::string& op, const Variable& b) {
    if (op.size() != 1) {
        throwUnsupported(op);
    }
    return performOperation(a, op.front(), b);
}

bool tryApplyOperationInPlace(Variable& target, char op, const Variable& value) {
    // A string target grows in its own buffer. The next case is a target that is no string meeting
    // one: 5 += "a" makes it "5a".
    if (op == '+' && target.isString()) {
        appendVariableStringFast(target.asString(), value);
    } else if (joinsText(target, op, value)) {
        target = joinDisplayTexts(target, value);
    } else if (op != '^' && target.isNumeric() && value.isNumeric()) {
        // The result is complete before it is assigned, so a division by zero throws with the
        // target unchanged.
        target = operateOnNumbers(target, op, value);
    } else {
        return false;
    }
    return true;
}
