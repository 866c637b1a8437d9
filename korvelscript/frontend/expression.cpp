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

bool isEmptyContainer(const Expression& node) {
    return node.kind == Kind::EmptyArray || node.kind == Kind::EmptyTable;
}

bool isList(Kind kind) {
    return kind == Kind::Call || kind == Kind::ArrayLiteral || kind == Kind::TableLiteral;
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

// `and` and `or` may take an operand, and a division may meet a zero, that the Variable evaluator does not.
bool failsAlike(const Expression& node) {
    switch (node.kind) {
    case Kind::And:
    case Kind::Or:
    case Kind::Pow:
        return false;
    case Kind::Call: // with one argument it may be the square root, which is stricter on scalars
        return node.arguments.size() != 1 &&
               std::all_of(node.arguments.begin(), node.arguments.end(),
                           [](const Expression* argument) { return argument->isNeutral; });
    case Kind::Div:
    case Kind::IntDiv:
    case Kind::Mod:
        return node.left->failsAlike && node.right->isNeutral;
    case Kind::Index:
        return node.right->failsAlike;
    case Kind::EmptyArray:
    case Kind::EmptyTable:
        return true;
    case Kind::ArrayLiteral:
    case Kind::TableLiteral:
    case Kind::NamedEntry:
    case Kind::ComputedEntry:
    case Kind::Group:
        return false;
    default:
        return node.isNeutral || (node.left->failsAlike && (node.right == nullptr || node.right->failsAlike));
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

// The sum of two calls is left out: it is no text when a soft error has made both of them nil.
bool isTextChain(const Expression& node) {
    if (node.kind == Kind::Add) {
        return node.left->isTextChain && node.right->isTextChain &&
               (node.left->kind != Kind::Call || node.right->kind != Kind::Call);
    }
    return node.kind == Kind::String ||
           (node.kind == Kind::Call && node.left->kind == Kind::Identifier && node.arguments.size() == 1);
}

// The operands of an operator that the scalar evaluator is sure to come to, with nothing on its way that a
// script could miss if the attempt were left out. Either may be null.
kv::pair<const Expression*, const Expression*> certainOperands(const Expression& node) {
    if (!isOperator(node)) {
        return {nullptr, nullptr};
    }
    return {node.left, !isLogical(node) && node.left->failsAlike ? node.right : nullptr};
}

Attempt attemptOf(const Expression& node) {
    if (node.rules == ValueRules::TokenSteps) {
        return Attempt::Pointless;
    }
    const auto isPointless = [](const Expression* operand) {
        return operand != nullptr && operand->attempt == Attempt::Pointless;
    };
    const auto [first, second] = certainOperands(node);
    if (node.kind == Kind::String || isEmptyContainer(node) || isPointless(first) || isPointless(second)) {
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
    // Only the Variable evaluator takes a node that steps through its tokens.
    node.isNeutral = node.rules == ValueRules::TokenSteps || isNeutral(node);
    node.failsAlike = failsAlike(node);
    node.isIntegerShaped = node.rules != ValueRules::TokenSteps && isIntegerShaped(node);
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

// A variable that is indexed stays in its place while the key is evaluated, and is read afterwards.
bool holdsLeftThroughCall(const Expression& node) {
    const bool indexesVariable = node.kind == Kind::Index && node.left->kind == Kind::Identifier;
    return node.right != nullptr && node.right->hasCalls && !indexesVariable;
}

// Of a node that steps through its tokens, the first operand and the callee are held, as the token-level
// evaluator holds them, while a later operand or an argument makes a call that could change them.
bool callFollows(const Expression& node) {
    return (node.right != nullptr && node.right->hasCalls) ||
           std::any_of(node.arguments.begin(), node.arguments.end(),
                       [](const Expression* argument) { return argument->hasCalls; });
}

// Goes from the root down, as what a node needs depends on what follows it.
void findWhatToRemember(kv::vector<Expression>& nodes) {
    const auto writable = [&](const Expression* node) -> Expression& { return nodes[node - nodes.data()]; };
    for (size_t i = nodes.size(); i-- > 0;) {
        Expression& node = nodes[i];
        if (node.rules == ValueRules::TokenSteps) {
            if (node.left != nullptr) {
                writable(node.left).precedesCall = callFollows(node);
            }
            continue;
        }
        const bool passesDown = node.precedesCall && isOperator(node);
        if (node.left != nullptr) {
            writable(node.left).precedesCall = passesDown || holdsLeftThroughCall(node);
        }
        if (node.right != nullptr) {
            writable(node.right).precedesCall = passesDown;
        }
        node.isRemembered = isRemembered(node);
    }
}

// An element that the Variable evaluator finds without a call, a frame or a memory of the attempt, in a
// container that is a variable or such an element itself: a path, or an array at a position that the integer
// evaluator has the first say in. A key with no call in it changes nothing while it is evaluated.
bool isElementAtHand(const Expression& node) {
    if (node.kind != Kind::Index || node.isRemembered || node.rules != ValueRules::Variable ||
        node.height >= kGuardedHeight || node.right->hasCalls) {
        return false;
    }
    if (node.isPath) {
        return true;
    }
    const bool containerAtHand = node.left->inPlace != nullptr || node.left->isElementAtHand;
    return containerAtHand && node.right->isIntegerShaped && node.right->attempt != Attempt::Remembered;
}

// A node that steps through its tokens reads even a variable by its rule, which makes the token current.
void chooseRules(Expression& node) {
    node.inPlace = node.isRemembered || node.rules == ValueRules::TokenSteps ? nullptr : node.name;
    node.isPath = node.kind == Kind::Index && node.right->inPlace != nullptr &&
                  node.height < kGuardedHeight && (node.left->inPlace != nullptr || node.left->isPath);
    node.isElementAtHand = isElementAtHand(node);
    node.containerAtHand = node.kind == Kind::Index && node.left->isElementAtHand && !node.right->hasCalls;
    node.scalarRule = scalarRuleFor(node);
    node.valueRule = valueRuleFor(node);
}

// The compiler makes no such nodes, but an embedder can hand over any program.
void requireWellFormed(const FastExprNode& node, const FastExpression& compiled) {
    const Kind last = compiled.holdsLiteral ? Kind::Group : Kind::EmptyTable;
    require(node.kind >= Kind::Int && node.kind <= last, "Invalid fast expression node");
    if (isList(node.kind)) {
        const uint64_t end =
            uint64_t{static_cast<uint32_t>(node.right)} + static_cast<uint32_t>(node.intValue);
        require(end <= compiled.callArgs.size(), "Invalid fast call argument range");
    }
}

} // namespace

LinkedExpression linkExpression(const FastExpression& compiled, const kv::vector<TokenAnalysis>& analyses,
                                const kv::vector<const Name*>& operands,
                                const kv::vector<const Token*>& tokens, ValueRules rules) {
    if (compiled.holdsLiteral) {
        rules = ValueRules::TokenSteps;
    }
    const auto tokenAt = [&](size_t index) { return tokens[std::min(index, tokens.size() - 1)]; };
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
        requireWellFormed(source, compiled);
        node.kind = source.kind;
        node.rules = rules;
        node.left = nodeAt(source.left);
        if (isList(node.kind)) {
            node.arguments = {linked.arguments.data() + source.right, static_cast<size_t>(source.intValue)};
        } else {
            node.right = nodeAt(source.right);
        }
        if (node.kind >= Kind::Add && node.kind <= Kind::Or) {
            node.op = classifyBinaryOperator(analyses[source.token].kind);
        }
        node.name = isLeaf(node) ? operands[source.token] : nullptr;
        if (isEmptyContainer(node)) {
            node.closer = tokenAt(source.token + 1u);
        } else if (rules == ValueRules::TokenSteps) {
            node.closer = tokenAt(node.kind == Kind::NamedEntry ? source.token : source.lastToken);
        }
        describe(node);
    }
    findWhatToRemember(linked.nodes);
    for (Expression& node : linked.nodes) {
        chooseRules(node);
    }
    return linked;
}
