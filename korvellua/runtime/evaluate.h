// The four ways to evaluate an expression: for a value, for a number, for its truth, and for a look at a
// value where it already lies. Each settles the commonest nodes on the spot, so that a variable or a literal
// never costs a call, and leaves the rest to expressions.cpp.
#pragma once

#include "korvellua/runtime/interpreter.h"

namespace korvel::lua {

[[gnu::always_inline]] inline const Value& LuaVM::Impl::readVariable(const VariableReference& variable,
                                                                     Environment* env) const {
    if (variable.localDepth < 0) [[unlikely]] {
        return getGlobalValue(variable.globalSlot);
    }
    return resolveLocalEnvironment(env, variable.localDepth)->slots[variable.localSlot];
}

[[gnu::always_inline]] inline Value LuaVM::Impl::evaluateExpression(const Expr& expression,
                                                                    Environment* env) {
    if (expression.kind == ExprKind::Variable) {
        return readVariable(as<VariableExpr>(expression), env);
    }
    if (isArithmetic(expression)) {
        return evaluateArithmetic(as<BinaryExpr>(expression), env);
    }
    if (expression.kind == ExprKind::Literal) {
        return as<LiteralExpr>(expression).value;
    }
    if (expression.kind == ExprKind::Call) {
        return evaluateCall(as<CallExpr>(expression), env);
    }
    return evaluateCompound(expression, env);
}

[[gnu::always_inline]] inline Number LuaVM::Impl::evaluateNumber(const Expr& expression, Environment* env) {
    if (expression.kind == ExprKind::Variable) {
        return readVariable(as<VariableExpr>(expression), env).number();
    }
    if (expression.kind == ExprKind::Literal) {
        return as<LiteralExpr>(expression).value.number();
    }
    if (isArithmetic(expression)) {
        return evaluateArithmetic(as<BinaryExpr>(expression), env);
    }
    return evaluateCompoundNumber(expression, env);
}

[[gnu::always_inline]] inline bool LuaVM::Impl::evaluateCondition(const Expr& expression, Environment* env) {
    if (isComparison(expression)) {
        return evaluateComparison(as<BinaryExpr>(expression), env);
    }
    return evaluateCompoundCondition(expression, env);
}

// The value without a copy. One that lies nowhere yet, or the table that it lies in, is kept in `temporary`.
// The reference is good until the next call or assignment.
[[gnu::always_inline]] inline const Value& LuaVM::Impl::borrow(const Expr& expression, Environment* env,
                                                               Value& temporary) {
    if (expression.kind == ExprKind::Variable) {
        return readVariable(as<VariableExpr>(expression), env);
    }
    if (expression.kind == ExprKind::Literal) {
        return as<LiteralExpr>(expression).value;
    }
    if (expression.kind == ExprKind::Field) {
        return borrowField(as<FieldExpr>(expression), env, temporary);
    }
    if (expression.kind == ExprKind::Index) {
        return borrowElement(as<IndexExpr>(expression), env, temporary);
    }
    return evaluateInto(expression, env, temporary);
}

// A reference that is still good when `later` has been evaluated too.
[[gnu::always_inline]] inline const Value&
LuaVM::Impl::borrowBefore(const Expr& later, const Expr& expression, Environment* env, Value& temporary) {
    return later.mayCall ? evaluateInto(expression, env, temporary) : borrow(expression, env, temporary);
}

// Appends one value for each expression, except that a call in the last place gives all its results.
[[gnu::always_inline]] inline void LuaVM::Impl::evaluateExpressionList(const ExprList& expressions,
                                                                       Environment* env, ValueList& values) {
    for (const ExprPtr& expression : expressions) {
        if (expression->kind == ExprKind::Call && &expression == &expressions.back()) {
            callValue(as<CallExpr>(*expression), env, values);
        } else {
            values.pushMade([&]() __attribute__((always_inline)) {
                return evaluateExpression(*expression, env);
            });
        }
    }
}

} // namespace korvel::lua
