// Fast mode: a function whose body is one `return`, perhaps after a guard that raises an error, is evaluated
// as an expression. No statement runs, so no coroutine gets a turn and errors quote the caller's line.
#include "korvelscript/frontend/statements.h"
#include "korvelscript/runtime/call_guards.h"

namespace {

constexpr size_t kGuardedBodyLines = 4;
constexpr size_t kLastFastLine = UINT16_MAX; // counted from the start of the body

// The indices of the lines that are not empty, up to one more than a fast body can have.
kv::vector<size_t> firstStatementsOf(const LineRange& body) {
    kv::vector<size_t> indices;
    for (size_t i = body.begin; i < body.end && indices.size() <= kGuardedBodyLines; ++i) {
        if (body[i].kind != ParsedLineKind::Empty) {
            indices.push_back(i);
        }
    }
    return indices;
}

// The literal in a line that reads error("..."); null for any other line.
const Token* errorLiteralOf(const Statement& line) {
    const bool matches = line.tokenAt(0)->text == "error" && line.tokenAt(1)->kind == TokenKind::LeftParen &&
                         line.tokenAt(2)->kind == TokenKind::String &&
                         line.tokenAt(3)->kind == TokenKind::RightParen && line.tokenAt(4)->isEnd;
    return matches ? line.tokenAt(2) : nullptr;
}

bool isGuard(const LineRange& body, size_t ifLine, size_t errorLine, size_t endLine) {
    return body[ifLine].kind == ParsedLineKind::If && body[endLine].kind == ParsedLineKind::End &&
           errorLiteralOf(body[errorLine]) != nullptr;
}

bool guardHolds(KorvelScript& script, const ScriptCallable& callable) {
    return callable.fastBodyMode == FastBodyMode::GuardedReturn &&
           evaluateLineCondition(script, *callable.fastConditionLine, kAfterIfCondition);
}

[[gnu::noinline]] bool raisesGuardErrorAfterCheck(KorvelScript& script, const ScriptCallable& callable) {
    const bool holds = evaluateLineCondition(script, *callable.fastConditionLine, kAfterIfCondition);
    if (holds) {
        script.raiseScriptErrorSoft(callable.fastErrorMessage);
    }
    return holds;
}

// True when the call must end there. Most bodies have no guard, and they are told at once.
inline bool raisesGuardError(KorvelScript& script, const ScriptCallable& callable) {
    return callable.fastBodyMode == FastBodyMode::GuardedReturn &&
           raisesGuardErrorAfterCheck(script, callable);
}

FastScalarValue evaluateOnlyResult(KorvelScript& script, const ScriptCallable& callable, Variable& value) {
    const FastScalarValue scalar =
        tryEvaluateFastExpressionScalar(script, *callable.fastReturnLine->returnValues[0], value);
    if (!scalar && script.shouldAbortForSoftRaisedError()) {
        value.setNil();
    }
    return scalar;
}

} // namespace

// Only a function that the line interpreter would run can have a guard. A coroutine's body runs in turns.
void KorvelScript::prepareFastCallableBody(ScriptCallable& callable) {
    const LineRange& body = callable.bodyLines;
    const kv::vector<size_t> lines = firstStatementsOf(body);
    if (callable.isDecay || lines.empty() || body[lines.back()].kind != ParsedLineKind::Return ||
        lines.back() - body.begin > kLastFastLine) {
        return;
    }
    if (lines.size() == 1) {
        callable.fastBodyMode = FastBodyMode::Return;
    } else if (lines.size() == kGuardedBodyLines && !callable.program &&
               isGuard(body, lines[0], lines[1], lines[2])) {
        callable.fastBodyMode = FastBodyMode::GuardedReturn;
        callable.fastConditionLine = &body[lines[0]];
        callable.fastErrorMessage = decodeStringToken(errorLiteralOf(body[lines[1]])->text);
    } else {
        return;
    }
    callable.fastReturnLine = &body[lines.back()];
}

Variable KorvelScript::invokeInFastMode(const ScriptCallable& callable, Arguments args) {
    const FastCallGuard call(*this, callable, args);
    return raisesGuardError(*this, callable) ? Variable() : evaluateFastCallableReturn(callable);
}

Variable KorvelScript::evaluateFastCallableReturn(const ScriptCallable& callable) {
    return evaluateReturn(*this, *callable.fastReturnLine);
}

FastScalarValue KorvelScript::tryEvaluateFastCallableScalar(CallablePtr callee, Arguments args,
                                                            Variable& value) {
    const CallDepthGuard depth(*this);
    const FastCallGuard call(*this, *callee, args);
    return raisesGuardError(*this, *callee) ? makeFastScalarNil() : evaluateOnlyResult(*this, *callee, value);
}

FastScalarValue KorvelScript::tryEvaluateProtectedFastCallableScalar(CallablePtr callee, Arguments args,
                                                                     bool& ok, Variable& value) {
    const CallDepthGuard depth(*this);
    const FastCallGuard call(*this, *callee, args);
    ok = !guardHolds(*this, *callee);
    if (!ok) {
        value = Variable(callee->fastErrorMessage);
        return kDeclined;
    }
    return evaluateOnlyResult(*this, *callee, value);
}

FastScalarValue KorvelScript::tryEvaluateFastCallableScalar(const ScriptCallable& callable, Arguments args,
                                                            Recollection::Entries& evaluated) {
    const CallDepthGuard depth(*this);
    const FastCallGuard call(*this, callable, args);
    return raisesGuardError(*this, callable)
               ? makeFastScalarNil()
               : attemptScalar(*this, *callable.fastReturnLine->returnValues[0], evaluated);
}

Variable KorvelScript::finishFastCall(DeclinedCall& declined) {
    const ScriptCallable& callable = *declined.callee.callablePtr();
    const CallDepthGuard depth(*this);
    const FastCallGuard call(*this, callable, declined.arguments);
    Variable result =
        evaluateAfterAttempt(*this, *callable.fastReturnLine->returnValues[0], declined.evaluated);
    if (shouldAbortForSoftRaisedError()) {
        result.setNil();
    }
    return result;
}

bool KorvelScript::invokeForFastResults(CallablePtr callee, Arguments args, ArgumentList& results) {
    const CallDepthGuard depth(*this);
    const FastCallGuard call(*this, *callee, args);
    return !raisesGuardError(*this, *callee) && evaluateReturnValues(*this, *callee->fastReturnLine, results);
}
