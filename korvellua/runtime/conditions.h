// The forms of a condition that an `if` or a `while` makes part of its own routine, rather than asking the
// condition's evaluator: most conditions compare a local with a local or a literal.
#pragma once

#include "korvellua/runtime/operands.h"
#include "korvellua/runtime/operators.h"

namespace korvel::lua {

// A condition asked of its evaluator.
struct AnyCondition {
    [[gnu::always_inline]] static bool truth(const Expr& condition, Environment* env) {
        return evaluateCondition(condition, env);
    }
};

// A comparison of a local of the environment at hand or of arithmetic with such a local or a literal, as most
// conditions are, made part of the routine of the statement that asks it.
template <TokenKind op, typename Left, typename Right>
struct InlineComparison {
    [[gnu::always_inline]] static bool truth(const Expr& condition, Environment* env) {
        return compareOperands<op, Left, Right>(as<BinaryExpr>(condition), env);
    }
};

// Calls `choose` with the form of the condition. Arithmetic on the left is left to its evaluator unless asked
// for: computed in place, it takes room in the frame of the routine.
template <bool kArithmeticLeft, typename Choose>
auto forCondition(const Expr& condition, Choose choose) {
    const bool isComparison = condition.kind == ExprKind::Binary && !isArithmetic(condition) &&
                              as<BinaryExpr>(condition).op >= TokenKind::Equal &&
                              as<BinaryExpr>(condition).op <= TokenKind::GreaterEqual;
    if (!isComparison || as<BinaryExpr>(condition).right->mayCall) {
        return choose(AnyCondition());
    }
    const auto& comparison = as<BinaryExpr>(condition);
    const Expr& left = *comparison.left;
    const Expr& right = *comparison.right;
    const auto withOperator = [&]<TokenKind op>(std::integral_constant<TokenKind, op>) {
        const auto withLeft = [&]<typename Left>(Left) {
            return forNearOperand(
                right, [&]<typename Right>(Right) { return choose(InlineComparison<op, Left, Right>()); },
                [&] { return choose(AnyCondition()); });
        };
        if (isFrameLocal(left)) {
            return withLeft(FrameLocalOperand());
        }
        return kArithmeticLeft && isArithmetic(left) ? withLeft(ArithmeticOperand()) : choose(AnyCondition());
    };
    return forComparisonOperator(comparison.op, withOperator);
}

} // namespace korvel::lua
