// Calls in the scalar evaluator. It takes the numeric builtins, a few that measure or convert, and script
// functions in fast mode. Any other callee that can be seen beforehand is declined with nothing evaluated.
#include "korvelscript/frontend/fast_evaluator.h"
#include "runtime/numbers/mathematics.h"

namespace {

FastScalarValue callBuiltin(KorvelScript& script, BuiltinId id, ArgumentList& arguments) {
    FastScalarValue result;
    script.tryEvaluateNativeBuiltinScalar(id, arguments.data(), arguments.size(), result);
    return result;
}

// With any other count it is for the builtin to complain, if the Variable evaluator comes to the call.
bool takesArgumentCount(BuiltinId id, size_t count) {
    switch (id) {
    case BuiltinId::GetTimeMs:
    case BuiltinId::MathMin:
    case BuiltinId::MathMax:
        return true;
    case BuiltinId::MathLog:
        return count == 1 || count == 2;
    default:
        return count == 1;
    }
}

// Only the clock is remembered. The others run again, on the Variable evaluator's arguments.
FastScalarValue callNumeric(FastEvaluator& evaluator, const Expression& call, BuiltinId id) {
    ArgumentList arguments;
    bool allNumeric = true;
    for (const Expression* argument : call.arguments) {
        const FastScalarValue scalar = evaluator.tryEvaluateFastExpressionScalarNode(*argument);
        if (!scalar) {
            return kDeclined;
        }
        allNumeric &= fastScalarIsNumeric(scalar);
        arguments.append([&] { return fastScalarToVariable(scalar); });
    }
    if (!allNumeric || !takesArgumentCount(id, arguments.size())) {
        return kDeclined;
    }
    // Unlike the builtin itself, this evaluator has no square root of NaN.
    if (id == BuiltinId::MathSqrt) {
        require(!kv::isnan(toDouble(arguments[0])), "math['sqrt'] requires a non-negative value");
    }
    const FastScalarValue result = callBuiltin(evaluator.script, id, arguments);
    if (id == BuiltinId::GetTimeMs) {
        evaluator.memory->keepScalar(call, result, true);
    }
    return result;
}

// These change nothing, so they may as well run again, unless a later call can change what they measure.
FastScalarValue callDispatched(FastEvaluator& evaluator, const Expression& call, BuiltinId id) {
    ArgumentList arguments;
    if (!evaluator.evaluateArguments(call, arguments) ||
        (id == BuiltinId::ToNumber && arguments.size() != 1 && arguments.size() != 2)) {
        return kDeclined;
    }
    const FastScalarValue result = callBuiltin(evaluator.script, id, arguments);
    if (result && call.precedesCall) {
        evaluator.memory->keepScalar(call, result, true);
    }
    return result;
}

FastScalarValue callGeneral(FastEvaluator& evaluator, const Expression& call) {
    KorvelScript& script = evaluator.script;
    ArgumentList arguments;
    if (!evaluator.evaluateArguments(call, arguments)) {
        return kDeclined;
    }
    Variable callee = evaluator.evaluateFastExpressionNode(*call.left);
    Recollection::Entries evaluated;
    if (givesOneFastValue(callee) && !script.shouldAbortForSoftRaisedError()) {
        if (const FastScalarValue scalar =
                script.tryEvaluateFastCallableScalar(*callee.callablePtr(), arguments, evaluated)) {
            evaluator.memory->keepScalar(call, scalar, true);
            return scalar;
        }
    }
    evaluator.memory->keepDeclinedCall(call, kv::make_unique<DeclinedCall>(DeclinedCall{
                                                 std::move(callee), arguments.take(), std::move(evaluated)}));
    return kDeclined;
}

} // namespace

FastScalarValue tryEvaluateCallScalar(FastEvaluator& evaluator, const Expression& call) {
    if (const Recollection::Entry* known = evaluator.memory->find(call)) {
        return known->scalar;
    }
    const Variable* callee = evaluator.peekCallee(call);
    switch (callee != nullptr ? callKindOf(*callee) : evaluator.kindOfIndirect(call)) {
    case CallKind::Numeric:
        return callNumeric(evaluator, call, builtinIdOf(*callee));
    case CallKind::Dispatched:
        return callDispatched(evaluator, call, builtinIdOf(*callee));
    case CallKind::General:
        return callGeneral(evaluator, call);
    default:
        return kDeclined;
    }
}
