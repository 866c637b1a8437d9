// Arithmetic and comparisons, with a routine for each operator and each pair of operand forms.
#include "korvellua/runtime/operands.h"
#include "korvellua/runtime/operators.h"

namespace korvel::lua {
namespace {

template <TokenKind op, typename Left, typename Right>
Number evaluateArithmetic(const BinaryExpr& arithmetic, Environment* env) {
    const Number left = Left::number(*arithmetic.left, env);
    const Number right = Right::number(*arithmetic.right, env);
    return applyArithmetic<op>(left, right, arithmetic.line);
}

template <TokenKind op, typename Left, typename Right>
bool evaluateComparison(const BinaryExpr& comparison, Environment* env) {
    return compareOperands<op, Left, Right>(comparison, env);
}

template <TokenKind op>
const Evaluator* arithmeticFor(const BinaryExpr& arithmetic) {
    return forOperand(*arithmetic.left, [&]<typename Left>(Left) {
        return forOperand<true>(*arithmetic.right, []<typename Right>(Right) {
            return &kEvaluatorOf<Computed<BinaryExpr, evaluateArithmetic<op, Left, Right>>>;
        });
    });
}

template <TokenKind op>
const Evaluator* comparisonFor(const BinaryExpr& comparison) {
    // A call on the right could change what was borrowed on the left.
    if (comparison.right->mayCall) {
        return &kEvaluatorOf<Computed<BinaryExpr, evaluateComparison<op, CopiedOperand, CopiedOperand>>>;
    }
    return forValue(*comparison.left, [&]<typename Left>(Left) {
        const auto withRight = []<typename Right>(Right) {
            return &kEvaluatorOf<Computed<BinaryExpr, evaluateComparison<op, Left, Right>>>;
        };
        // Only a local, or an equality of a value asked of its evaluator, is compared with a string often
        // enough to be worth a routine.
        constexpr bool kIsEquality = op == TokenKind::Equal || op == TokenKind::NotEqual;
        if constexpr (std::is_same_v<Left, FrameLocalOperand> ||
                      (kIsEquality && std::is_same_v<Left, AnyOperand>)) {
            return forComparedOperand(*comparison.right, withRight,
                                      [&] { return forValue(*comparison.right, withRight); });
        } else {
            return forValue(*comparison.right, withRight);
        }
    });
}

} // namespace

const Evaluator* chooseArithmetic(const BinaryExpr& arithmetic) {
    switch (arithmetic.op) {
    case TokenKind::Plus:
        return arithmeticFor<TokenKind::Plus>(arithmetic);
    case TokenKind::Minus:
        return arithmeticFor<TokenKind::Minus>(arithmetic);
    case TokenKind::Star:
        return arithmeticFor<TokenKind::Star>(arithmetic);
    case TokenKind::Slash:
        return arithmeticFor<TokenKind::Slash>(arithmetic);
    default:
        return arithmeticFor<TokenKind::Percent>(arithmetic);
    }
}

const Evaluator* chooseComparison(const BinaryExpr& comparison) {
    return forComparisonOperator(comparison.op, [&]<TokenKind op>(std::integral_constant<TokenKind, op>) {
        return comparisonFor<op>(comparison);
    });
}

} // namespace korvel::lua
