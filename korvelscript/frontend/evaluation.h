// Evaluating a whole compiled expression. Its value is the scalar evaluator's if that one takes it, and the
// Variable evaluator's otherwise. However far the first gets before it declines, no call is made twice.
#pragma once

#include "korvelscript/frontend/fast_evaluator.h"

// For a root whose attempt is to be remembered. The first answers as tryEvaluateFastExpressionScalar does.
FastScalarValue evaluateRemembering(KorvelScript& script, const Expression& root, Variable& value);
Variable evaluateRemembering(KorvelScript& script, const Expression& root);

inline bool isWorthRemembering(const FastEvaluator& evaluator, const Expression& root) {
    return root.attempt == Attempt::Remembered &&
           (root.leadingCall == nullptr || evaluator.kindOf(*root.leadingCall) != CallKind::Declined);
}

// The expression as a scalar if it is one. If not, the answer is of kind None and `value` has its value.
inline FastScalarValue tryEvaluateFastExpressionScalar(KorvelScript& script, const Expression& root,
                                                       Variable& value) {
    FastEvaluator evaluator(script);
    if (root.attempt == Attempt::Plain) [[likely]] {
        if (const FastScalarValue scalar = evaluator.tryEvaluateFastExpressionScalarNode(root)) {
            return scalar;
        }
    } else if (isWorthRemembering(evaluator, root)) {
        return evaluateRemembering(script, root, value);
    }
    value = evaluator.evaluateFastExpressionNode(root);
    return kDeclined;
}

// A call that is all of the expression has one value either way, unless its arguments would be scalars.
inline Variable evaluateCompiledExpression(KorvelScript& script, const Expression& root) {
    FastEvaluator evaluator(script);
    if (root.isNeutral) {
        return evaluator.evaluateFastExpressionNode(root);
    }
    if (root.attempt == Attempt::Plain) {
        if (const FastScalarValue scalar = root.scalarRule(evaluator, root)) {
            return fastScalarToVariable(scalar);
        }
    } else if (root.kind == FastExprNodeKind::Call ? evaluator.kindOf(root) == CallKind::Numeric
                                                   : isWorthRemembering(evaluator, root)) {
        return evaluateRemembering(script, root);
    }
    return root.valueRule(evaluator, root);
}

// A lone variable or constant is read where the caller is, as every evaluator reads it, and so is an element
// that a whole path finds at hand: such a path is neutral, and its rule would read that first.
[[gnu::always_inline]] inline Variable evaluateFastExpression(KorvelScript& script, const Expression& root) {
    if (root.inPlace != nullptr) {
        return script.scopes.read(*root.inPlace);
    }
    const Variable* element = FastEvaluator(script).elementAtHand(root);
    return element != nullptr ? *element : evaluateCompiledExpression(script, root);
}

// The two halves of an evaluation, for a caller that may not want the second. `evaluated` carries over what
// an attempt that declines has done.
inline FastScalarValue attemptScalar(KorvelScript& script, const Expression& root,
                                     Recollection::Entries& evaluated) {
    if (FastEvaluator evaluator(script); !isWorthRemembering(evaluator, root)) {
        return root.attempt == Attempt::Plain ? evaluator.tryEvaluateFastExpressionScalarNode(root)
                                              : kDeclined;
    }
    Recollection memory(script.recollections, &root);
    const FastScalarValue scalar = FastEvaluator(script, &memory).tryEvaluateFastExpressionScalarNode(root);
    if (!scalar) {
        memory.moveTo(evaluated);
    }
    return scalar;
}

Variable evaluateAfterAttempt(KorvelScript& script, const Expression& root, Recollection::Entries& evaluated);

bool evaluateGeneralCondition(FastEvaluator& evaluator, const Expression& root);

inline bool evaluateFastCondition(FastEvaluator& evaluator, const Expression& root) {
    if (root.attempt == Attempt::Plain) [[likely]] {
        if (bool truth = false; evaluator.tryEvaluateFastExpressionBoolNode(root, truth)) {
            return truth;
        }
    }
    return evaluateGeneralCondition(evaluator, root);
}

// A call that is a whole statement, which looks at its callee once to tell `assert`, whose value is nil, from
// a call whose arguments are scalars and from any other. It gives what evaluateCompiledExpression would.
Variable evaluateCallStatement(KorvelScript& script, const Expression& call);
