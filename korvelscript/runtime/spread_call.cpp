// `a, b = f(...)`. The usual callees of this statement hand their results straight to the targets, with no
// multivalue between. Every result is complete before the first store.
#include "korvelscript/runtime/assignment.h"

namespace {

void storePair(KorvelScript& script, const Assignment& assignment, ValuePair pair) {
    const Variable values[] = {std::move(pair.first), std::move(pair.second)};
    storeByNames(script, assignment, values);
}

// The values from the nth on, of the arguments that follow n or of a lone array or multivalue there.
Arguments selectedValues(Arguments args) {
    require(args.size() >= 2 && args[0].isInt(),
            "select(index, values...) requires at least 2 arguments and an integer index");
    require(args[0].asInt() >= 1, "select index must be >= 1");
    Arguments values = args.subspan(1);
    if (values.size() == 1) {
        values = values[0].isArray() ? Arguments(values[0].asArray()) : spreadOf(values[0]);
    }
    return values.subspan(static_cast<size_t>(args[0].asInt()) - 1);
}

void spreadProtectedCall(KorvelScript& script, const Assignment& assignment, Arguments args) {
    Variable outcome;
    const bool ok = script.invokeProtected(args, outcome);
    script.assignVariableFast(*assignment.firstName, Variable::makeBool(ok), assignment.scope);
    storeByNames(script, assignment, spreadOf(outcome), 1);
}

[[gnu::noinline]] void spreadOtherCall(KorvelScript& script, const Assignment& assignment,
                                       const Variable& callee, Arguments args) {
    if (fastValueCount(callee) > 1) {
        if (ArgumentList results; script.invokeForFastResults(callee.callablePtr(), args, results)) {
            storeByNames(script, assignment, results);
        }
        return;
    }
    const Variable result = script.invokeCallableFast(callee, args.data(), args.size());
    if (!script.shouldAbortForSoftRaisedError()) {
        storeByNames(script, assignment, spreadOf(result));
    }
}

} // namespace

// Here the callee is evaluated before the arguments.
void spreadCall(KorvelScript& script, const Assignment& assignment) {
    const Expression& call = *assignment.values[0].compiled;
    FastEvaluator evaluator(script);
    const Variable callee = evaluator.evaluateFastExpressionNode(*call.left);
    ArgumentList args;
    if (script.shouldAbortForSoftRaisedError() || !evaluator.evaluateArguments(call, args)) {
        return;
    }
    switch (builtinIdOf(callee)) {
    case BuiltinId::Next:
        return storePair(script, assignment, script.nextPair(args));
    case BuiltinId::StringFind:
        return storePair(script, assignment, script.findPair(args));
    case BuiltinId::StringMatch:
        return storePair(script, assignment, script.matchPair(args));
    case BuiltinId::Select:
        return storeByNames(script, assignment, selectedValues(args));
    case BuiltinId::Pcall:
        return spreadProtectedCall(script, assignment, args);
    default:
        return spreadOtherCall(script, assignment, callee, args);
    }
}
