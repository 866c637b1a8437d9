// The integer and scalar evaluators: one rule for each kind of node. A rule declines as soon as an operand
// does. Floats are computed as doubles and rounded once.
#include "korvelscript/frontend/fast_evaluator.h"
#include "korvelscript/frontend/operators.h"

namespace {

using Kind = FastExprNodeKind;

FastScalarValue leaf(FastEvaluator& evaluator, const Expression& node) {
    return fastScalarOf(evaluator.read(*node.name));
}

FastScalarValue elementAt(const Variable& container, const Variable& key) {
    FastScalarValue element;
    KorvelScript::tryFastScalarFromIndexedValue(container, key, element);
    return element;
}

template <bool ContainerAtHand = false>
[[gnu::noinline]] FastScalarValue index(FastEvaluator& evaluator, const Expression& node) {
    // The container is fetched before the key is evaluated, so the two sides run from left to
    // right.
    const NodeValue container = containerOf<ContainerAtHand>(evaluator, node);
    const FastScalarValue key = node.right->attempt == Attempt::Pointless
                                    ? kDeclined
                                    : evaluator.tryEvaluateFastExpressionScalarNode(*node.right);
    // A key that is no scalar, such as a text, is evaluated in full. What the attempt already
    // found for it is in the evaluator's memory, so its calls are not made twice.
    if (!key) {
        return elementAt(*container, *NodeValue(evaluator, *node.right));
    }
    // An int key is first looked up as an array position, which needs no Variable for the key.
    // When that finds nothing, the general lookup below decides.
    if (const Variable* element =
            key.is(FastScalarKind::Int) ? findArrayElement(*container, key.intValue()) : nullptr) {
        return fastScalarOf(*element);
    }
    return elementAt(*container, fastScalarToVariable(key));
}

[[gnu::noinline]] FastScalarValue followPath(FastEvaluator& evaluator, const Expression& node,
                                             const FastEvaluator::PathRest& rest) {
    const Variable* element = evaluator.followRest(node, rest);
    // When the rest of the path leads to no element, the node is evaluated again from its
    // container as an ordinary index.
    return element != nullptr ? fastScalarOf(*element) : index<>(evaluator, node);
}

// As in the Variable evaluator, what a path finds at hand is read before anything that needs a frame.
FastScalarValue path(FastEvaluator& evaluator, const Expression& node) {
    // findAtHand fills this in when it returns null, and it tells how far the path got. With
    // nothing to follow and no table reached, the path has no head start and goes to index.
    FastEvaluator::PathRest rest;
    if (const Variable* element = evaluator.findAtHand(node, rest)) [[likely]] {
        return fastScalarOf(*element);
    }
    return rest.needsFollow || rest.table != nullptr ? followPath(evaluator, node, rest)
                                                     : index<>(evaluator, node);
}

FastScalarValue negate(FastEvaluator& evaluator, const Expression& node) {
    return negateScalar(evaluator.tryEvaluateFastExpressionScalarNode(*node.left));
}

FastScalarValue logicalNot(FastEvaluator& evaluator, const Expression& node) {
    bool truth = false;
    // Only the truth of the operand is needed, so it goes through the bool evaluator, and the
    // answer is a bool whenever there is one.
    return evaluator.tryEvaluateFastExpressionBoolNode(*node.left, truth) ? makeFastScalarBool(!truth)
                                                                          : kDeclined;
}

FastScalarValue length(FastEvaluator& evaluator, const Expression& node) {
    // The operand is evaluated in full as a Variable, since an array or a text is no scalar. This
    // rule therefore never declines; it either answers or raises an error.
    return makeFastScalarInt(
        static_cast<int32_t>(evaluator.script.arrayLength(*NodeValue(evaluator, *node.left))));
}

// `and` is decided by a false left operand, `or` by a true one.
template <bool Deciding>
FastScalarValue logical(FastEvaluator& evaluator, const Expression& node) {
    const FastScalarValue left = evaluator.tryEvaluateFastExpressionScalarNode(*node.left);
    // The result is the deciding operand itself, not a bool: `0 or f()` gives 0 and never reaches
    // the call. A declined left operand has to stop here too, because its truth is unknown and the
    // right one may not be run on a guess.
    if (!left || fastScalarIsTruthy(left) == Deciding) {
        return left;
    }
    return evaluator.tryEvaluateFastExpressionScalarNode(*node.right);
}

template <bool InPlace>
inline FastScalarValue operand(FastEvaluator& evaluator, const Expression& node) {
    // `InPlace` has to agree with whether `node.inPlace` is set, which binaryRuleFor sees to. A
    // value in place is read without a call; any other node runs its own rule.
    return InPlace ? fastScalarOf(evaluator.read(*node.inPlace)) : node.scalarRule(evaluator, node);
}

template <Operator Op>
[[gnu::noinline]] FastScalarValue mixedBinary(FastScalarValue a, FastScalarValue b) {
    // This is the out-of-line way for everything but two ints or two floats, such as an int with a
    // float, a nil, or a declined `b`.
    return applyToScalars<Op>(a, b);
}

template <Operator Op, bool LeftInPlace, bool RightInPlace>
FastScalarValue binary(FastEvaluator& evaluator, const Expression& node) {
    const FastScalarValue a = operand<LeftInPlace>(evaluator, *node.left);
    if (!a) {
        return kDeclined;
    }
    // A declined `b` needs no test of its own. It is neither an int nor a float, so it falls
    // through to mixedBinary, and applyToScalars declines it.
    const FastScalarValue b = operand<RightInPlace>(evaluator, *node.right);
    if constexpr (staysExact(Op)) {
        if (a.is(FastScalarKind::Int) && b.is(FastScalarKind::Int)) [[likely]] {
            return applyToInts<Op>(a.intValue(), b.intValue());
        }
    }
    if (a.is(FastScalarKind::Float) && b.is(FastScalarKind::Float)) {
        return applyToScalars<Op>(a, b);
    }
    return mixedBinary<Op>(a, b);
}

template <Operator Op>
ScalarRule binaryRuleFor(const Expression& node) {
    // The choice is made once, when the node gets its rule, so `inPlace` of both children has to
    // be settled by then and must not change afterwards.
    if (node.left->inPlace != nullptr) {
        return node.right->inPlace != nullptr ? binary<Op, true, true> : binary<Op, true, false>;
    }
    return node.right->inPlace != nullptr ? binary<Op, false, true> : binary<Op, false, false>;
}

// A fresh container is no scalar, and no scalar is made of a node that steps through its tokens.
FastScalarValue declines(FastEvaluator&, const Expression&) {
    return kDeclined;
}

template <ScalarRule Rule>
FastScalarValue remembered(FastEvaluator& evaluator, const Expression& node) {
    // An entry counts even if it holds a declined result, so a rule that has declined is not run a
    // second time.
    if (const Recollection::Entry* known = evaluator.memory->find(node)) {
        return known->scalar;
    }
    const FastScalarValue scalar = Rule(evaluator, node);
    // A declined scalar is kept as well, but not as a value. Only the scalar of a neutral node may
    // stand in for what the Variable evaluator would give.
    evaluator.memory->keepScalar(node, scalar, scalar && node.isNeutral);
    return scalar;
}

template <ScalarRule Rule>
ScalarRule rememberedIfNeeded(const Expression& node) {
    return node.isRemembered ? remembered<Rule> : Rule;
}

ScalarRule unguardedRuleFor(const Expression& node) {
    // This goes before the kind is looked at, because a node that steps through its tokens
    // declines whatever its kind.
    if (node.rules == ValueRules::TokenSteps) {
        return declines;
    }
    switch (node.kind) {
    case Kind::Index:
        if (node.isPath) {
            return rememberedIfNeeded<path>(node);
        }
        return node.containerAtHand ? rememberedIfNeeded<index<true>>(node)
                                    : rememberedIfNeeded<index<>>(node);
    case Kind::Call:
        // A call needs no remembering wrapper, since tryEvaluateCallScalar looks in the memory and
        // stores results itself.
        return tryEvaluateCallScalar;
    case Kind::Negate:
        return negate;
    case Kind::Not:
        return logicalNot;
    case Kind::Length:
        return rememberedIfNeeded<length>(node);
    case Kind::And:
        return logical<false>;
    case Kind::Or:
        return logical<true>;
    case Kind::EmptyArray:
    case Kind::EmptyTable:
        return declines;
    default:
        // Leaves and binary operators share this branch. None has to be taken out here, because
        // visitOperator would treat it as Pow.
        if (node.op == Operator::None) {
            return rememberedIfNeeded<leaf>(node);
        }
        // The visitor runs nothing; it only picks the function that will later evaluate the node.
        return visitOperator(node.op, [&]<Operator Op>() { return binaryRuleFor<Op>(node); });
    }
}

FastScalarValue guarded(FastEvaluator& evaluator, const Expression& node) {
    requireStackRoom();
    // The node's stored rule is this function, so the real rule has to be worked out from the node
    // again on each run.
    return unguardedRuleFor(node)(evaluator, node);
}

// A bool counts as 1 or 0 here.
FastScalarValue asInt(FastScalarValue value) {
    // Floats and nil are declined, even a float with a whole value such as 2.0.
    const bool isWhole = value.is(FastScalarKind::Int) || value.is(FastScalarKind::Bool);
    return isWhole ? makeFastScalarInt(value.intValue()) : kDeclined;
}

// A whole condition is wanted only for its truth, which both evaluators give alike. When it compares a text
// with something else for equality, which the scalar evaluator would leave, its rule decides it: a text
// equals only a text of the same bytes.
template <Operator Op>
FastScalarValue textEquality(const Variable& a, const Variable& b) {
    // Unlike applyToScalars this always has an answer. For a text and the number 1, `equal` is
    // false, so Eq gives false and Ne gives true.
    const bool equal = a.isString() && b.isString() && a.asString() == b.asString();
    return makeFastScalarBool(equal == (Op == Operator::Eq));
}

template <Operator Op>
FastScalarValue comparisonWithText(FastEvaluator& evaluator, const Expression& node) {
    return textEquality<Op>(evaluator.read(*node.left->inPlace), evaluator.read(*node.right->inPlace));
}

// The other side is evaluated as the Variable evaluator would evaluate it, the text being a constant.
template <Operator Op, bool TextOnLeft>
FastScalarValue comparisonWithTextOf(FastEvaluator& evaluator, const Expression& node) {
    const NodeValue other(evaluator, TextOnLeft ? *node.right : *node.left);
    // The order of the two arguments does not matter, since textEquality is symmetric.
    return textEquality<Op>(*other, evaluator.read(*(TextOnLeft ? node.left : node.right)->inPlace));
}

template <Operator Op>
ScalarRule comparisonWithTextRuleFor(const Expression& root) {
    if (root.left->inPlace != nullptr && root.right->inPlace != nullptr) {
        return comparisonWithText<Op>;
    }
    // Exactly one side is in place at this point, and linkAsCondition has made sure that it is the
    // text.
    return root.left->kind == Kind::String ? comparisonWithTextOf<Op, true> : comparisonWithTextOf<Op, false>;
}

} // namespace

void linkAsCondition(Expression& root) {
    const auto isText = [](const Expression* side) {
        return side != nullptr && side->kind == Kind::String && side->inPlace != nullptr;
    };
    // A root as high as kGuardedHeight keeps its old rule, since the text rules do no stack check
    // and would replace `guarded`. The rest asks for an equality test with a constant text on at
    // least one side.
    if ((root.op != Operator::Eq && root.op != Operator::Ne) || root.height >= kGuardedHeight ||
        root.left == nullptr || root.right == nullptr || (!isText(root.left) && !isText(root.right))) {
        return;
    }
    // This overwrites the rule that scalarRuleFor chose, so it has to run after the node has been
    // given that one.
    root.scalarRule = root.op == Operator::Eq ? comparisonWithTextRuleFor<Operator::Eq>(root)
                                              : comparisonWithTextRuleFor<Operator::Ne>(root);
    root.attempt = Attempt::Plain;
}

ScalarRule scalarRuleFor(const Expression& node) {
    // Low nodes go without the stack check, because only a short recursion can lie below them.
    return node.height >= kGuardedHeight ? guarded : unguardedRuleFor(node);
}

FastScalarValue FastEvaluator::tryEvaluateFastExpressionIntNode(const Expression& node) {
    if (!node.isIntegerShaped) {
        return kDeclined;
    }
    // A node without an operator, other than a negation, has nothing to split up here, so the
    // general scalar rule evaluates it and asInt narrows the result.
    if (node.op == Operator::None && node.kind != Kind::Negate) {
        return asInt(tryEvaluateFastExpressionScalarNode(node));
    }
    requireStackRoom();
    // The operands of an integer-shaped node are too, and one that is in place is read here.
    const auto operand = [&](const Expression& child) {
        return child.inPlace != nullptr ? asInt(fastScalarOf(read(*child.inPlace)))
                                        : tryEvaluateFastExpressionIntNode(child);
    };
    const FastScalarValue a = operand(*node.left);
    // negateScalar returns a declined value as declined, so one return serves both a failed
    // operand and a finished negation.
    if (!a || node.kind == Kind::Negate) {
        return negateScalar(a);
    }
    const FastScalarValue b = operand(*node.right);
    // `b` may be declined here, which applyToScalars accepts. `a` was tested above, as it has to
    // be.
    return visitOperator(node.op, [&]<Operator Op>() { return applyToScalars<Op>(a, b); });
}
