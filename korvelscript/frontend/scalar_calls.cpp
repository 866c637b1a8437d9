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

FastScalarValue callNumeric(FastEvaluator& evaluator, const Expression& call, BuiltinId id) {
    ArgumentList arguments;
    for (const Expression* argument : call.arguments) {
        const FastScalarValue number = evaluator.tryEvaluateFastExpressionScalarNode(*argument);
        if (!fastScalarIsNumeric(number)) {
            return kDeclined;
        }
        arguments.append([&] { return fastScalarToVariable(number); });
    }
    // Unlike the builtin itself, this evaluator has no square root of NaN.
    if (id == BuiltinId::MathSqrt && arguments.size() == 1) {
        require(!kv::isnan(toDouble(arguments[0])), "math['sqrt'] requires a non-negative value");
    }
    const FastScalarValue result = callBuiltin(evaluator.script, id, arguments);
    if (id == BuiltinId::GetTimeMs) {
        evaluator.memory->keepScalar(call, result, true);
    }
    return result;
}

FastScalarValue callDispatched(FastEvaluator& evaluator, const Expression& call, BuiltinId id) {
    ArgumentList arguments;
    const bool miscounted =
        id == BuiltinId::ToNumber && (call.arguments.empty() || call.arguments.size() > 2);
    if (miscounted || !evaluator.evaluateArguments(call, arguments)) {
        return kDeclined;
    }
    return callBuiltin(evaluator.script, id, arguments);
}

FastScalarValue callGeneral(FastEvaluator& evaluator, const Expression& call) {
    ArgumentList arguments;
    if (!evaluator.evaluateArguments(call, arguments)) {
        return kDeclined;
    }
    const NodeValue callee(evaluator, *call.left);
    if (evaluator.script.shouldAbortForSoftRaisedError() || !givesOneFastValue(*callee)) {
        return kDeclined;
    }
    Variable value;
    const FastScalarValue scalar =
        evaluator.script.tryEvaluateFastCallableScalar(callee->callablePtr(), arguments, value);
    if (scalar) {
        evaluator.memory->keepScalar(call, scalar, true);
    } else {
        evaluator.memory->keepValue(call, std::move(value));
    }
    return scalar;
}

} // namespace

// Builtins that change nothing are not remembered; they may as well run again.
FastScalarValue tryEvaluateCallScalar(FastEvaluator& evaluator, const Expression& call) {
    if (const Recollection::Entry* known = evaluator.memory->find(call)) {
        return known->scalar;
    }
    const Variable* callee = evaluator.peekCallee(call);
    switch (callee != nullptr ? callKindOf(*callee) : CallKind::General) {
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
