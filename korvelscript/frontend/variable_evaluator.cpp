// The Variable evaluator: one rule for each kind of node. Only nil and false are false here.
#include "korvelscript/frontend/fast_evaluator.h"
#include "korvelscript/frontend/operators.h"
#include "korvelscript/frontend/table_literal.h"

#include <iterator>

namespace {

using Kind = FastExprNodeKind;

Variable leaf(FastEvaluator& evaluator, const Expression& node) {
    return evaluator.read(*node.name);
}

// An error that comes later is reported near the closing bracket, as it would be had the tokens been read.
Variable emptyArray(FastEvaluator& evaluator, const Expression& node) {
    evaluator.script.currentToken = node.closer;
    return Variable::makeArray();
}

Variable emptyTable(FastEvaluator& evaluator, const Expression& node) {
    evaluator.script.currentToken = node.closer;
    return Variable::makeTable();
}

// An array takes its position from the integer evaluator if it can, which makes `true` the position 1.
Variable elementAtPosition(FastEvaluator& evaluator, const Variable& array, const Expression& key) {
    const FastScalarValue position = evaluator.tryEvaluateFastExpressionIntNode(key);
    if (!position) {
        return evaluator.script.getIndexedValue(array, *NodeValue(evaluator, key));
    }
    const Variable* element = findArrayElement(array, position.intValue());
    return element != nullptr ? *element : Variable();
}

[[gnu::always_inline]] inline Variable arrayElement(FastEvaluator& evaluator, const Variable& array,
                                                    const Expression& key) {
    if (key.attempt != Attempt::Remembered || evaluator.memory != nullptr) {
        return elementAtPosition(evaluator, array, key);
    }
    Recollection memory(evaluator.script.recollections);
    FastEvaluator remembering(evaluator.script, &memory);
    return elementAtPosition(remembering, array, key);
}

// For a key that the integer evaluator has no say in.
template <bool ContainerAtHand = false>
[[gnu::noinline]] Variable plainIndex(FastEvaluator& evaluator, const Expression& node) {
    const NodeValue container = containerOf<ContainerAtHand>(evaluator, node);
    const NodeValue key(evaluator, *node.right);
    const Variable* element = evaluator.findUsualElement(*container, *key, *node.right);
    return element != nullptr ? *element : evaluator.script.getIndexedValue(*container, *key);
}

template <bool ContainerAtHand = false>
[[gnu::noinline]] Variable index(FastEvaluator& evaluator, const Expression& node) {
    const NodeValue container = containerOf<ContainerAtHand>(evaluator, node);
    const Expression& key = *node.right;
    if (!container->isArray()) {
        return evaluator.script.getIndexedValue(*container, *NodeValue(evaluator, key));
    }
    return arrayElement(evaluator, *container, key);
}

template <ValueRule Otherwise>
[[gnu::noinline]] Variable followPath(FastEvaluator& evaluator, const Expression& node,
                                      const FastEvaluator::PathRest& rest) {
    const Variable* element = evaluator.followRest(node, rest);
    return element != nullptr ? *element : Otherwise(evaluator, node);
}

// What a path finds at hand is read before anything that needs a frame.
template <ValueRule Otherwise>
Variable path(FastEvaluator& evaluator, const Expression& node) {
    FastEvaluator::PathRest rest;
    if (const Variable* element = evaluator.findAtHand(node, rest)) [[likely]] {
        return *element;
    }
    return rest.needsFollow || rest.table != nullptr ? followPath<Otherwise>(evaluator, node, rest)
                                                     : Otherwise(evaluator, node);
}

// What the `string` table holds under a constant name, looked for first where that name was last found.
// Null unless it is a function.
const Variable* findStringMethod(const FastEvaluator& evaluator, const Expression& name) {
    Table* methods = evaluator.script.stringMethods();
    const Variable* method =
        methods != nullptr ? findEntry(*methods, evaluator.read(*name.name).asString(), name) : nullptr;
    return method != nullptr && method->isFunction() ? method : nullptr;
}

// A method of a string is called without making the bound function.
[[gnu::noinline]] Variable callEvaluatedCallee(FastEvaluator& evaluator, const Expression& node,
                                               Arguments arguments) {
    if (const Variable* receiver = evaluator.peekMethodReceiver(node)) {
        if (const Variable* method = findStringMethod(evaluator, *node.left->right)) {
            return evaluator.script.invokeStringMethod(*method, *receiver, arguments);
        }
    }
    const Variable callee = evaluator.evaluateFastExpressionNode(*node.left);
    if (evaluator.script.shouldAbortForSoftRaisedError()) {
        return {};
    }
    return evaluator.script.invokeCallableFast(callee, arguments.data(), arguments.size());
}

// How a call that has evaluated its arguments finds its callee without evaluating anything. The second way is
// for a callee such as `string['sub']`, which peekCallee would find by following it.
using PeekCallee = const Variable* (*)(const FastEvaluator&, const Expression&);

const Variable* peekAnyCallee(const FastEvaluator& evaluator, const Expression& call) {
    return evaluator.peekCallee(call);
}

const Variable* peekEntryCallee(const FastEvaluator& evaluator, const Expression& call) {
    const Expression& callee = *call.left;
    return evaluator.findUsualElement(evaluator.read(*callee.left->inPlace),
                                      evaluator.read(*callee.right->inPlace), *callee.right);
}

// The callee is evaluated after the arguments.
template <PeekCallee Peek = peekAnyCallee>
inline Variable callWith(FastEvaluator& evaluator, const Expression& node, Arguments arguments) {
    if (const Variable* callee = Peek(evaluator, node)) [[likely]] {
        return evaluator.script.invokeCallableFast(*callee, arguments.data(), arguments.size());
    }
    return callEvaluatedCallee(evaluator, node, arguments);
}

Variable call(FastEvaluator& evaluator, const Expression& node) {
    ArgumentList arguments;
    if (!evaluator.evaluateArguments(node, arguments) || evaluator.script.shouldAbortForSoftRaisedError()) {
        return {};
    }
    return callWith(evaluator, node, arguments);
}

// The same with an argument for each index, which needs no list.
template <PeekCallee Peek, size_t... Index>
inline Variable shortCall(FastEvaluator& evaluator, const Expression& node) {
    const KorvelScript& script = evaluator.script;
    const Variable arguments[] = {(Index > 0 && script.shouldAbortForSoftRaisedError()
                                       ? Variable()
                                       : evaluator.evaluateFastExpressionNode(*node.arguments[Index]))...};
    return script.shouldAbortForSoftRaisedError() ? Variable() : callWith<Peek>(evaluator, node, arguments);
}

// A call of what looks like a method of a text, `s['upper']()`. Its arguments are made after a free first
// place, which takes the text if it still is one, so that they go to the method where they are.
template <size_t... Index>
[[gnu::noinline]] Variable callMethod(FastEvaluator& evaluator, const Expression& node) {
    const KorvelScript& script = evaluator.script;
    Variable all[] = {Variable(), (Index > 0 && script.shouldAbortForSoftRaisedError()
                                       ? Variable()
                                       : evaluator.evaluateFastExpressionNode(*node.arguments[Index]))...};
    if (script.shouldAbortForSoftRaisedError()) {
        return {};
    }
    const Arguments arguments(all + 1, sizeof...(Index));
    const Variable* receiver = evaluator.peekMethodReceiver(node);
    const Variable* method = receiver != nullptr ? findStringMethod(evaluator, *node.left->right) : nullptr;
    if (method == nullptr) {
        return callWith(evaluator, node, arguments);
    }
    // An argument that repeats the receiver stands for it.
    if (KorvelScript::repeatsReceiver(*receiver, arguments)) {
        return evaluator.script.invokeCallableFast(*method, arguments.data(), arguments.size());
    }
    all[0] = *receiver;
    return evaluator.script.invokeCallableFast(*method, all, std::size(all));
}

// A callee such as `string['sub']` or `s['upper']`. Which of the two it is decides only where the arguments
// are put: the callee is looked at again once they are made.
template <size_t... Index>
Variable callAtConstantKey(FastEvaluator& evaluator, const Expression& node) {
    if (evaluator.read(*node.left->left->inPlace).isString()) {
        return callMethod<Index...>(evaluator, node);
    }
    if constexpr (sizeof...(Index) == 0) {
        return call(evaluator, node);
    } else {
        return shortCall<peekEntryCallee, Index...>(evaluator, node);
    }
}

Variable negate(FastEvaluator& evaluator, const Expression& node) {
    const FastScalarValue negated = negateScalar(fastScalarOf(*NodeValue(evaluator, *node.left)));
    require(static_cast<bool>(negated), kNegationNeedsNumber);
    return fastScalarToVariable(negated);
}

Variable logicalNot(FastEvaluator& evaluator, const Expression& node) {
    return Variable::makeBool(!KorvelScript::isTruthy(*NodeValue(evaluator, *node.left)));
}

Variable length(FastEvaluator& evaluator, const Expression& node) {
    return Variable::makeCount(evaluator.script.arrayLength(*NodeValue(evaluator, *node.left)));
}

// `and` is decided by a false left operand, `or` by a true one.
template <bool Deciding>
Variable logical(FastEvaluator& evaluator, const Expression& node) {
    Variable left = evaluator.evaluateFastExpressionNode(*node.left);
    if (KorvelScript::isTruthy(left) == Deciding) {
        return left;
    }
    return evaluator.evaluateFastExpressionNode(*node.right);
}

// A chain of `+` adds to the text that it has made so far.
[[gnu::noinline]] Variable appended(Variable text, const Variable& more) {
    appendVariableStringFast(text.asString(), more);
    return text;
}

template <Operator Op>
[[gnu::noinline]] Variable binary(FastEvaluator& evaluator, const Expression& node) {
    NodeValue a(evaluator, *node.left);
    const NodeValue b(evaluator, *node.right);
    if (Op == Operator::Add && a->isString() && a.isOwned()) {
        return appended(a.release(), *b);
    }
    // In this evaluator alone, a remainder with a bool is a float.
    if (Op == Operator::Mod && (a->isBool() || b->isBool()) && a->isNumeric() && b->isNumeric() &&
        node.rules == ValueRules::Variable) {
        return Variable::makeFloat(remainderOfFloats(toFloat(*a), toFloat(*b)));
    }
    return applyToVariables<Op>(*a, *b);
}

// For two operands in place.
template <Operator Op>
Variable binaryOfLeaves(FastEvaluator& evaluator, const Expression& node) {
    const Variable& a = evaluator.read(*node.left->inPlace);
    const Variable& b = evaluator.read(*node.right->inPlace);
    if (isComparison(Op) || (a.isInt() && b.isInt())) [[likely]] {
        return applyToVariables<Op>(a, b);
    }
    return binary<Op>(evaluator, node);
}

bool callsOnlyToString(const FastEvaluator& evaluator, const Expression& node) {
    if (node.kind == Kind::Add) {
        return callsOnlyToString(evaluator, *node.left) && callsOnlyToString(evaluator, *node.right);
    }
    return node.kind == Kind::String || evaluator.peekBuiltinId(node) == BuiltinId::ToString;
}

// A call of toString that a soft error has cut short gives nil, as any other does.
void appendFastStringConcatNode(FastEvaluator& evaluator, const Expression& node, kv::string& out) {
    if (node.kind == Kind::Add) {
        appendFastStringConcatNode(evaluator, *node.left, out);
        appendFastStringConcatNode(evaluator, *node.right, out);
    } else if (node.kind == Kind::String) {
        appendVariableStringFast(out, evaluator.read(*node.name));
    } else {
        const KorvelScript& script = evaluator.script;
        const NodeValue argument(evaluator, *node.arguments[0]);
        appendVariableStringFast(out, script.shouldAbortForSoftRaisedError() ? script.nil : *argument);
    }
}

// Builds the whole chain in one string, with room for a short text from the start.
Variable textChain(FastEvaluator& evaluator, const Expression& node) {
    constexpr size_t kShortText = 15;
    if (!callsOnlyToString(evaluator, node)) {
        return binary<Operator::Add>(evaluator, node);
    }
    kv::string text;
    text.reserve(kShortText);
    appendFastStringConcatNode(evaluator, node, text);
    return Variable(std::move(text));
}

[[gnu::noinline]] Variable finishCall(KorvelScript& script, DeclinedCall& call) {
    if (script.shouldAbortForSoftRaisedError()) {
        return {};
    }
    return givesOneFastValue(call.callee) ? script.finishFastCall(call)
                                          : script.invokeCallable(call.callee, call.arguments);
}

[[gnu::noinline]] Variable recall(FastEvaluator& evaluator, const Expression& node, ValueRule rule) {
    const Recollection::Entry* known = evaluator.memory->find(node);
    if (known != nullptr && known->hasValue) {
        return known->value;
    }
    DeclinedCall* declined = known != nullptr ? known->declinedCall.get() : nullptr;
    Variable value = declined != nullptr ? finishCall(evaluator.script, *declined) : rule(evaluator, node);
    evaluator.memory->keepValue(node, value);
    return value;
}

template <ValueRule Rule>
Variable remembered(FastEvaluator& evaluator, const Expression& node) {
    return evaluator.memory == nullptr ? Rule(evaluator, node) : recall(evaluator, node, Rule);
}

template <ValueRule Rule>
ValueRule rememberedIfNeeded(const Expression& node) {
    return node.isRemembered ? remembered<Rule> : Rule;
}

template <ValueRule Rule>
ValueRule indexRuleFor(const Expression& node) {
    return node.isPath ? rememberedIfNeeded<path<Rule>>(node) : rememberedIfNeeded<Rule>(node);
}

ValueRule callRuleFor(const Expression& node) {
    constexpr ValueRule kByCount[] = {
        remembered<call>, remembered<shortCall<peekAnyCallee, 0>>, remembered<shortCall<peekAnyCallee, 0, 1>>,
        remembered<shortCall<peekAnyCallee, 0, 1, 2>>, remembered<shortCall<peekAnyCallee, 0, 1, 2, 3>>};
    constexpr ValueRule kAtConstantKey[] = {remembered<callAtConstantKey<>>, remembered<callAtConstantKey<0>>,
                                            remembered<callAtConstantKey<0, 1>>,
                                            remembered<callAtConstantKey<0, 1, 2>>,
                                            remembered<callAtConstantKey<0, 1, 2, 3>>};
    const size_t count = node.arguments.size();
    if (count < std::size(kAtConstantKey) && FastEvaluator::isNameAtConstantKey(*node.left)) {
        return kAtConstantKey[count];
    }
    return count < std::size(kByCount) ? kByCount[count] : remembered<call>;
}

template <Operator Op>
ValueRule binaryRuleFor(const Expression& node) {
    if (node.isTextChain && node.height < kGuardedHeight) {
        return textChain;
    }
    return node.left->inPlace != nullptr && node.right->inPlace != nullptr ? binaryOfLeaves<Op> : binary<Op>;
}

// The rules of nodes that step through their tokens as the token-level evaluator does. Each makes current the
// token that it reads last before its own work: a variable or constant its own, a bracket once what it
// encloses has been evaluated. An operator reads no token after its operands, so an error in it is near
// wherever they left off, even inside a function that one of them called.
namespace steps {

bool isOperand(const Expression& node) {
    return node.kind <= Kind::Identifier;
}

Variable operand(FastEvaluator& evaluator, const Expression& node) {
    evaluator.script.currentToken = node.closer;
    return evaluator.read(*node.name);
}

Variable valueOf(FastEvaluator& evaluator, const Expression& node) {
    return isOperand(node) ? operand(evaluator, node) : node.valueRule(evaluator, node);
}

// A variable or constant is read in its place unless a call could change it before it is used; anything
// else is evaluated into `held`.
const Variable& placeOf(FastEvaluator& evaluator, const Expression& node, Variable& held) {
    if (isOperand(node) && !node.precedesCall) {
        evaluator.script.currentToken = node.closer;
        return evaluator.read(*node.name);
    }
    held = node.valueRule(evaluator, node);
    return held;
}

Variable group(FastEvaluator& evaluator, const Expression& node) {
    Variable inner = valueOf(evaluator, *node.left);
    evaluator.script.currentToken = node.closer;
    return inner;
}

Variable index(FastEvaluator& evaluator, const Expression& node) {
    Variable heldContainer;
    Variable heldKey;
    const Variable& container = placeOf(evaluator, *node.left, heldContainer);
    const Variable& key = placeOf(evaluator, *node.right, heldKey);
    evaluator.script.currentToken = node.closer;
    const Variable* usual = findArrayElement(container, key);
    return usual != nullptr ? *usual : evaluator.script.getIndexedValue(container, key);
}

Variable call(FastEvaluator& evaluator, const Expression& node) {
    Variable held;
    const Variable& callee = placeOf(evaluator, *node.left, held);
    ArgumentList arguments;
    for (const Expression* argument : node.arguments) {
        arguments.append([&] { return valueOf(evaluator, *argument); });
    }
    evaluator.script.currentToken = node.closer;
    return evaluator.script.invokeCallableFast(callee, arguments.data(), arguments.size());
}

Variable array(FastEvaluator& evaluator, const Expression& node) {
    Array elements;
    elements.reserve(node.arguments.size());
    for (const Expression* element : node.arguments) {
        elements.push_back(valueOf(evaluator, *element));
    }
    evaluator.script.currentToken = node.closer;
    return Variable(std::move(elements));
}

// A key that is written out is taken as it is written; a string, as the text it stands for.
const kv::string& keyOf(const FastEvaluator& evaluator, const Token& key) {
    return key.kind == TokenKind::String ? evaluator.read(*key.operand).asString() : key.text;
}

void addEntry(FastEvaluator& evaluator, const Expression& entry, TableLiteral& literal) {
    if (entry.kind == Kind::NamedEntry) {
        literal.addKeyed(keyOf(evaluator, *entry.closer), valueOf(evaluator, *entry.left));
    } else if (entry.kind == Kind::ComputedEntry) {
        const Variable key = valueOf(evaluator, *entry.left);
        Variable value = valueOf(evaluator, *entry.right);
        literal.addKeyed(KorvelScript::keyToString(key), std::move(value));
    } else {
        literal.addPositional(valueOf(evaluator, entry));
    }
}

Variable table(FastEvaluator& evaluator, const Expression& node) {
    TableLiteral literal;
    for (const Expression* entry : node.arguments) {
        addEntry(evaluator, *entry, literal);
    }
    evaluator.script.currentToken = node.closer;
    return literal.finish();
}

// An entry is evaluated only by its table.
[[noreturn]] Variable entry(FastEvaluator&, const Expression&) {
    throwRuntimeError("Invalid fast expression node");
}

Variable negate(FastEvaluator& evaluator, const Expression& node) {
    Variable held;
    const Variable& value = placeOf(evaluator, *node.left, held);
    if (!value.isNumeric()) {
        evaluator.script.throwError(kNegationNeedsNumber, evaluator.script.currentTokenText());
    }
    return fastScalarToVariable(negateScalar(fastScalarOf(value)));
}

// Of the operand that `and` or `or` passes over, the tokens are read all the same.
template <bool Deciding>
Variable logical(FastEvaluator& evaluator, const Expression& node) {
    Variable left = valueOf(evaluator, *node.left);
    if (KorvelScript::isTruthy(left) == Deciding) {
        evaluator.script.currentToken = node.right->closer;
        return left;
    }
    return valueOf(evaluator, *node.right);
}

// A text on the left is added to as a copy of its own.
template <Operator Op>
Variable binary(FastEvaluator& evaluator, const Expression& node) {
    Variable heldLeft;
    Variable heldRight;
    const Variable& left = placeOf(evaluator, *node.left, heldLeft);
    const Variable& right = placeOf(evaluator, *node.right, heldRight);
    if (Op == Operator::Add && left.isString()) {
        Variable text = &left == &heldLeft ? std::move(heldLeft) : left;
        appendVariableStringFast(text.asString(), right);
        return text;
    }
    return applyToVariables<Op>(left, right);
}

ValueRule ruleFor(const Expression& node) {
    switch (node.kind) {
    case Kind::Index:
        return index;
    case Kind::Call:
        return call;
    case Kind::Negate:
        return negate;
    case Kind::Not:
        return logicalNot;
    case Kind::Length:
        return length;
    case Kind::And:
        return logical<false>;
    case Kind::Or:
        return logical<true>;
    case Kind::ArrayLiteral:
        return array;
    case Kind::TableLiteral:
        return table;
    case Kind::NamedEntry:
    case Kind::ComputedEntry:
        return entry;
    case Kind::Group:
        return group;
    default:
        if (node.op == Operator::None) {
            return operand;
        }
        return visitOperator(node.op, [&]<Operator Op>() -> ValueRule { return binary<Op>; });
    }
}

} // namespace steps

ValueRule unguardedRuleFor(const Expression& node) {
    if (node.rules == ValueRules::TokenSteps) {
        return steps::ruleFor(node);
    }
    switch (node.kind) {
    case Kind::Index:
        if (node.right->isIntegerShaped && node.rules == ValueRules::Variable) {
            return node.containerAtHand ? indexRuleFor<index<true>>(node) : indexRuleFor<index<>>(node);
        }
        return node.containerAtHand ? indexRuleFor<plainIndex<true>>(node) : indexRuleFor<plainIndex<>>(node);
    case Kind::Call:
        return callRuleFor(node);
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
        return emptyArray;
    case Kind::EmptyTable:
        return emptyTable;
    default:
        if (node.op == Operator::None) {
            return rememberedIfNeeded<leaf>(node);
        }
        return visitOperator(node.op, [&]<Operator Op>() { return binaryRuleFor<Op>(node); });
    }
}

Variable guarded(FastEvaluator& evaluator, const Expression& node) {
    requireStackRoom();
    return unguardedRuleFor(node)(evaluator, node);
}

} // namespace

ValueRule valueRuleFor(const Expression& node) {
    return node.height >= kGuardedHeight ? guarded : unguardedRuleFor(node);
}
