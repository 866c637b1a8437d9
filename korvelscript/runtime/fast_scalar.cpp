/*
 * Applies a compound arithmetic operator to a numeric variable where it lies: the character picks
 * a template instance, which reads the target as a scalar, computes and stores the result back.
 */
#include "korvelscript/runtime/fast_scalar.h"

#include "korvelscript/frontend/operators.h"

namespace {

template <Operator Op>
void update(Variable& target, FastScalarValue right) {
    // This rests on the order of the Operator enum. Up to Mul, a float target has the right side
    // rounded first, so 16777217 counts as 16777216.
    if (Op <= Operator::Mul && target.isFloat()) {
        right = makeFastScalarFloat(kv::roundToFloat(fastScalarToDouble(right)));
    }
    assignFastScalarToVariable(target, applyToScalars<Op>(fastScalarOf(target), right));
}

} // namespace

bool tryApplyFastScalarOperationInPlace(Variable& target, char operation, FastScalarValue right) {
    if (!target.isNumeric() || !fastScalarIsNumeric(right)) {
        return false;
    }
    switch (operation) {
    case '+':
        update<Operator::Add>(target, right);
        return true;
    case '-':
        update<Operator::Sub>(target, right);
        return true;
    case '*':
        update<Operator::Mul>(target, right);
        return true;
    case '/':
        update<Operator::Div>(target, right);
        return true;
    case '\\':
        update<Operator::IntDiv>(target, right);
        return true;
    case '%':
        update<Operator::Mod>(target, right);
        return true;
    default:
        return false;
    }
}
