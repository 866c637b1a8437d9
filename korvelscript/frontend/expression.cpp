#include "korvelscript/frontend/expression.h"

#include "korvelscript/frontend/fast_evaluator.h"

#include <algorithm>

namespace {

using Kind = FastExprNodeKind;

// An element that is no scalar is tried twice, and so is its key. From this depth on that would compound.
constexpr int kRememberedKeyDepth = 3;

bool isLeaf(const Expression& node) {
    return node.kind <= Kind::Identifier;
}

bool isLogical(const Expression& node) {
    return node.kind == Kind::And || node.kind == Kind::Or;
}

// Whether the node's value is computed from its operands alone.
bool isOperator(const Expression& node) {
    return node.op != BinaryOperatorKind::None || node.kind == Kind::Negate || node.kind == Kind::Not;
}

bool isNeutral(const Expression& node) {
    switch (node.kind) {
    case Kind::Length:
        return true;
    case Kind::Index:
        return node.right->isNeutral;
    case Kind::Eq:
    case Kind::Ne:
        return node.left->isNeutral && node.right->isNeutral;
    default:
        return isLeaf(node);
    }
}

bool isIntegerShaped(const Expression& node) {
    switch (node.kind) {
    case Kind::Int:
    case Kind::Bool:
    case Kind::Identifier:
    case Kind::Index:
    case Kind::Length:
        return true;
    case Kind::Negate:
        return node.left->isIntegerShaped;
    case Kind::Add:
    case Kind::Sub:
    case Kind::Mul:
    case Kind::IntDiv:
    case Kind::Mod:
        return node.left->isIntegerShaped && node.right->isIntegerShaped;
    default:
        return false;
    }
}

bool isTextChain(const Expression& node) {
    if (node.kind == Kind::Add) {
        return node.left->isTextChain && node.right->isTextChain;
    }
    return node.kind == Kind::String ||
           (node.kind == Kind::Call && node.left->kind == Kind::Identifier && node.arguments.size() == 1);
}

// The operands of an operator that the scalar evaluator needs whatever their values are; either may be null.
kv::pair<const Expression*, const Expression*> certainOperands(const Expression& node) {
    if (!isOperator(node)) {
        return {nullptr, nullptr};
    }
    return {node.left, isLogical(node) ? nullptr : node.right};
}

Attempt attemptOf(const Expression& node) {
    const auto isPointless = [](const Expression* operand) {
        return operand != nullptr && operand->attempt == Attempt::Pointless;
    };
    const auto [first, second] = certainOperands(node);
    if (node.kind == Kind::String || isPointless(first) || isPointless(second)) {
        return Attempt::Pointless;
    }
    return node.hasCalls || node.keyDepth >= kRememberedKeyDepth ? Attempt::Remembered : Attempt::Plain;
}

const Expression* leadingCallOf(const Expression& node) {
    if (node.kind == Kind::Call) {
        return &node;
    }
    const auto [first, second] = certainOperands(node);
    if (first != nullptr && first->leadingCall != nullptr) {
        return first->leadingCall;
    }
    return second != nullptr ? second->leadingCall : nullptr;
}

void inherit(Expression& node, const Expression* child, bool isKey = false) {
    if (child != nullptr) {
        node.hasCalls |= child->hasCalls;
        node.height = std::max<uint16_t>(node.height, child->height + 1);
        node.keyDepth = std::max<uint16_t>(node.keyDepth, child->keyDepth + (isKey ? 1 : 0));
    }
}

// What follows from the node's children.
void describe(Expression& node) {
    node.hasCalls = node.kind == Kind::Call;
    inherit(node, node.left);
    inherit(node, node.right, node.kind == Kind::Index);
    for (const Expression* argument : node.arguments) {
        inherit(node, argument);
    }
    node.isNeutral = isNeutral(node);
    node.isIntegerShaped = isIntegerShaped(node);
    node.isTextChain = isTextChain(node);
    node.attempt = attemptOf(node);
    node.leadingCall = leadingCallOf(node);
}

// What is remembered of an attempt: its calls, whatever it read before a call, and deeply nested keys.
bool isRemembered(const Expression& node) {
    switch (node.kind) {
    case Kind::Call:
        return true;
    case Kind::Index:
        return node.precedesCall || node.keyDepth >= kRememberedKeyDepth;
    case Kind::Identifier:
    case Kind::Length:
        return node.precedesCall;
    default:
        return false;
    }
}

// Goes from the root down, as what a node needs depends on what follows it.
void findWhatToRemember(kv::vector<Expression>& nodes) {
    const auto writable = [&](const Expression* node) -> Expression& { return nodes[node - nodes.data()]; };
    for (size_t i = nodes.size(); i-- > 0;) {
        Expression& node = nodes[i];
        const bool passesDown = node.precedesCall && isOperator(node);
        if (node.left != nullptr) {
            writable(node.left).precedesCall = passesDown || (node.right != nullptr && node.right->hasCalls);
        }
        if (node.right != nullptr) {
            writable(node.right).precedesCall = passesDown;
        }
        node.isRemembered = isRemembered(node);
    }
}

void chooseRules(Expression& node) {
    node.inPlace = node.isRemembered ? nullptr : node.name;
    node.isPath = node.kind == Kind::Index && node.right->inPlace != nullptr &&
                  node.height < kGuardedHeight && (node.left->inPlace != nullptr || node.left->isPath);
    node.scalarRule = scalarRuleFor(node);
    node.valueRule = valueRuleFor(node);
}

} // namespace

LinkedExpression linkExpression(const FastExpression& compiled, const kv::vector<TokenAnalysis>& analyses,
                                const kv::vector<const Name*>& operands, ValueRules rules) {
    LinkedExpression linked;
    linked.nodes.resize(compiled.nodes.size());
    const auto nodeAt = [&](int32_t index) { return index == kNoNode ? nullptr : &linked.nodes[index]; };
    linked.arguments.reserve(compiled.callArgs.size());
    for (int index : compiled.callArgs) {
        linked.arguments.push_back(nodeAt(index));
    }
    for (size_t i = 0; i < compiled.nodes.size(); ++i) {
        const FastExprNode& source = compiled.nodes[i];
        Expression& node = linked.nodes[i];
        node.kind = source.kind;
        node.rules = rules;
        node.left = nodeAt(source.left);
        if (node.kind == Kind::Call) {
            node.arguments = {linked.arguments.data() + source.right, static_cast<size_t>(source.intValue)};
        } else {
            node.right = nodeAt(source.right);
        }
        if (node.kind >= Kind::Add) {
            node.op = classifyBinaryOperator(analyses[source.token].kind);
        }
        node.name = isLeaf(node) ? operands[source.token] : nullptr;
        describe(node);
    }
    findWhatToRemember(linked.nodes);
    for (Expression& node : linked.nodes) {
        chooseRules(node);
    }
    return linked;
}
