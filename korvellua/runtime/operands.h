// The forms of operand that a routine can be made for. A variable or a literal is read on the spot; anything
// else is asked through its own evaluator.
#pragma once

#include "korvellua/runtime/evaluator.h"

namespace korvel::lua {

inline Value& localSlot(const VariableReference& variable, Environment* env) {
    return resolveLocalEnvironment(env, variable.localDepth)->slots[variable.localSlot];
}

inline const Value& findLocal(const VariableExpr& variable, Environment* env, Value&) {
    return localSlot(variable, env);
}

inline const Value& findGlobal(const VariableExpr& variable, Environment* env, Value&) {
    return env->interpreter.getGlobalValue(variable.globalSlot);
}

inline const Value& findLiteral(const LiteralExpr& literal, Environment*, Value&) {
    return literal.value;
}

// A local of the environment at hand, read without walking out to an enclosing one.
inline const Value& findFrameLocal(const VariableExpr& variable, Environment* env, Value&) {
    return env->slots[variable.localSlot];
}

inline bool isFrameLocal(const Expr& expression) {
    return isLocalVariable(expression) && as<VariableExpr>(expression).localDepth == 0;
}

using LocalOperand = Stored<VariableExpr, findLocal>;
using FrameLocalOperand = Stored<VariableExpr, findFrameLocal>;
using GlobalOperand = Stored<VariableExpr, findGlobal>;
using LiteralOperand = Stored<LiteralExpr, findLiteral>;

// A literal string of at least one byte. A comparison with it knows the kind of one side before the chunk
// runs, so it asks only whether the other is a string and where the two first differ.
struct StringLiteralOperand : LiteralOperand {
    static constexpr bool kIsString = true;
};
using ArithmeticOperand = Computed<Expr, evaluateNumber>;
using CopiedOperand = Computed<Expr, evaluateExpression>;

struct AnyOperand {
    static Value value(const Expr& node, Environment* env) { return evaluateExpression(node, env); }
    static Number number(const Expr& node, Environment* env) { return evaluateNumber(node, env); }
    static const Value& borrow(const Expr& node, Environment* env, Value& temporary) {
        return borrowValue(node, env, temporary);
    }
};

// Each of these calls `choose` with the form that suits an operand, and returns its choice.

// A local of the environment at hand is read without a look at its depth. One of an enclosing environment is
// a form of its own only where `kOuterLocals` asks for it, as on the right of arithmetic, where `x * k` in a
// closure is common; elsewhere it is asked of its evaluator, which keeps the routines fewer.
template <bool kOuterLocals = false, typename Choose>
auto forOperand(const Expr& operand, Choose choose) {
    if (isFrameLocal(operand)) {
        return choose(FrameLocalOperand());
    }
    if constexpr (kOuterLocals) {
        if (isLocalVariable(operand)) {
            return choose(LocalOperand());
        }
    }
    return operand.kind == ExprKind::Literal ? choose(LiteralOperand()) : choose(AnyOperand());
}

// For the routines that take a few forms of operand into themselves: a local of the environment at hand or a
// literal, or else whatever `otherwise` returns.
template <typename Choose, typename Otherwise>
auto forNearOperand(const Expr& operand, Choose choose, Otherwise otherwise) {
    if (isFrameLocal(operand)) {
        return choose(FrameLocalOperand());
    }
    return operand.kind == ExprKind::Literal ? choose(LiteralOperand()) : otherwise();
}

// For the right of a comparison: a literal string that is not empty, or else whatever `otherwise` returns.
template <typename Choose, typename Otherwise>
auto forComparedOperand(const Expr& operand, Choose choose, Otherwise otherwise) {
    const bool isString = operand.kind == ExprKind::Literal && as<LiteralExpr>(operand).value.isString() &&
                          !as<LiteralExpr>(operand).value.string().empty();
    return isString ? choose(StringLiteralOperand()) : otherwise();
}

// Arithmetic, a negation or a length, whose evaluators answer best for a number.
inline bool makesNumber(const Expr& expression) {
    const bool isNumericUnary =
        expression.kind == ExprKind::Unary &&
        (as<UnaryExpr>(expression).op == TokenKind::Minus || as<UnaryExpr>(expression).op == TokenKind::Hash);
    return isNumericUnary || isArithmetic(expression);
}

// Where a whole value is wanted, such a result is best fetched as a Number.
template <typename Choose>
auto forValue(const Expr& operand, Choose choose) {
    return makesNumber(operand) ? choose(ArithmeticOperand()) : forOperand(operand, choose);
}

// For what is indexed or called, which is as often a global as a local.
template <typename Choose>
auto forPrefix(const Expr& prefix, Choose choose) {
    if (prefix.kind != ExprKind::Variable) {
        return choose(AnyOperand());
    }
    return isLocalVariable(prefix) ? choose(LocalOperand()) : choose(GlobalOperand());
}

// The table of `object[key]` is borrowed, unless a call in the key could take it away.
template <typename Choose>
auto forObject(const Expr& object, const Expr* key, Choose choose) {
    return key && key->mayCall ? choose(CopiedOperand()) : forPrefix(object, choose);
}

} // namespace korvel::lua
