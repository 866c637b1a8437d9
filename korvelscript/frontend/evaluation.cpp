#include "korvelscript/frontend/evaluation.h"

#include "korvelscript/frontend/operators.h"

namespace {

[[gnu::noinline]] void executeAssert(FastEvaluator& evaluator, const Expression& call) {
    if (ArgumentList arguments; evaluator.evaluateArguments(call, arguments)) {
        evaluator.script.assertFunction(arguments);
    }
}

// `x == y` or `x != y` of two values in place, as the Variable evaluator decides it.
inline bool holdsForLeaves(const FastEvaluator& evaluator, const Expression& comparison) {
    const Variable equal = applyToVariables<Operator::Eq>(evaluator.read(*comparison.left->inPlace),
                                                          evaluator.read(*comparison.right->inPlace));
    return equal.asBool() == (comparison.op == Operator::Eq);
}

} // namespace

FastScalarValue evaluateRemembering(KorvelScript& script, const Expression& root, Variable& value) {
    Recollection memory(script.recollections, &root);
    FastEvaluator evaluator(script, &memory);
    const FastScalarValue scalar = root.scalarRule(evaluator, root);
    if (!scalar) {
        value = root.valueRule(evaluator, root);
    }
    return scalar;
}

Variable evaluateRemembering(KorvelScript& script, const Expression& root) {
    Variable value;
    if (const FastScalarValue scalar = evaluateRemembering(script, root, value)) {
        assignFastScalarToVariable(value, scalar);
    }
    return value;
}

Variable evaluateAfterAttempt(KorvelScript& script, const Expression& root,
                              Recollection::Entries& evaluated) {
    Recollection memory(script.recollections);
    memory.moveFrom(evaluated);
    return FastEvaluator(script, &memory).evaluateFastExpressionNode(root);
}

// For a condition that no plain attempt has decided. A comparison for equality of two values in place, such
// as one of texts, which the scalar evaluator leaves, is decided where they are, as the Variable evaluator
// would.
[[gnu::noinline]] bool evaluateGeneralCondition(FastEvaluator& evaluator, const Expression& root) {
    if (root.left != nullptr && root.left->inPlace != nullptr && root.right != nullptr &&
        root.right->inPlace != nullptr && (root.op == Operator::Eq || root.op == Operator::Ne)) {
        return holdsForLeaves(evaluator, root);
    }
    if (!isWorthRemembering(evaluator, root)) {
        return KorvelScript::isTruthy(*NodeValue(evaluator, root));
    }
    Variable value;
    const FastScalarValue scalar = evaluateRemembering(evaluator.script, root, value);
    return scalar ? fastScalarIsTruthy(scalar) : KorvelScript::isTruthy(value);
}

Variable evaluateCallStatement(KorvelScript& script, const Expression& call) {
    FastEvaluator evaluator(script);
    const Variable* callee = evaluator.peekCallee(call);
    if (callee != nullptr && call.left->kind == FastExprNodeKind::Identifier &&
        builtinIdOf(*callee) == BuiltinId::Assert) {
        executeAssert(evaluator, call);
        return {};
    }
    const CallKind kind = callee != nullptr ? callKindOf(*callee) : evaluator.kindOfIndirect(call);
    return kind == CallKind::Numeric ? evaluateRemembering(script, call) : call.valueRule(evaluator, call);
}
