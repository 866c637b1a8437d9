// Calls, and the lists of values that go into them and come out. Results are not handed from call to call:
// each function appends its own to the list where they are wanted.
#pragma once

#include "korvellua/runtime/operands.h"

namespace korvel::lua {

void callValue(const CallExpr& call, Environment* env, ValueList& results);

// A call that the library makes, as `pcall` does. An error which leaves the callee as a status is not thrown:
// the answer is then false, and the message is appended in place of results.
bool tryCallValue(LuaVM::Impl& interpreter, const Value& callee, ValueSpan arguments, uint32_t line,
                  ValueList& results);

// The truth of the first result of a call with two arguments, as a sort asks its comparator. The arguments
// are copied straight into the frame, and the callee must outlast the call.
bool callForTruth(LuaVM::Impl& interpreter, const Value& callee, const Value& first, const Value& second,
                  uint32_t line);

// One value of an argument. A local or a literal, which most arguments are, is copied on the spot rather
// than asked of its evaluator.
[[gnu::always_inline]] inline Value evaluateArgument(const Expr& expression, Environment* env) {
    if (isLocalVariable(expression)) {
        return localSlot(as<VariableExpr>(expression), env);
    }
    if (expression.kind == ExprKind::Literal) {
        return as<LiteralExpr>(expression).value;
    }
    return evaluateExpression(expression, env);
}

// The value of an argument, made where it is appended.
struct ArgumentValue {
    const Expr& expression;
    Environment* env;

    [[gnu::always_inline]] Value operator()() const { return evaluateArgument(expression, env); }
};

// Appends one value, except that a call in the last place of a list gives all its results.
[[gnu::always_inline]] inline void evaluateExpressionMulti(const Expr& expression, Environment* env,
                                                           bool last, ValueList& values) {
    if (expression.kind == ExprKind::Call && last) [[unlikely]] {
        callValue(as<CallExpr>(expression), env, values);
    } else {
        values.pushMade(ArgumentValue{expression, env});
    }
}

// Every expression but a call in the last place gives one value, so the room for those is made at once.
[[gnu::always_inline]] inline void evaluateExpressionList(const ExprList& expressions, Environment* env,
                                                          ValueList& values) {
    const ExprPtr *next = expressions.begin(), *end = expressions.end();
    const bool spreads = next != end && end[-1]->kind == ExprKind::Call;
    end -= spreads;
    values.reserveMore(static_cast<uint32_t>(end - next));
    for (; next != end; ++next) {
        values.pushWithin(ArgumentValue{**next, env});
    }
    if (spreads) [[unlikely]] {
        callValue(as<CallExpr>(**end), env, values);
    }
}

Value makeScriptFunction(const kv::string& name, const FunctionExpr& function, Environment* env);

const Evaluator* chooseCall(const CallExpr& call);

} // namespace korvel::lua
