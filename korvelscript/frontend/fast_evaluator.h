// The evaluators of compiled expressions. The integer, scalar and condition evaluators compute without
// Variables and take the number zero as false; they decline whatever else they meet. The Variable evaluator
// takes every expression, and every number as true.
//
// These are their ways into one node. Which of them a whole expression goes to is decided in evaluation.h.
#pragma once

#include "korvelscript/frontend/call_kind.h"
#include "korvelscript/frontend/element_lookup.h"
#include "korvelscript/frontend/expression.h"
#include "korvelscript/frontend/recollection.h"
#include "korvelscript/korvelscript.h"
#include "korvelscript/runtime/argument_list.h"

class FastEvaluator {
public:
    explicit FastEvaluator(KorvelScript& interpreter, Recollection* recollection = nullptr)
        : script(interpreter), memory(recollection) {}

    // These two decline with a scalar of kind None.
    FastScalarValue tryEvaluateFastExpressionIntNode(const Expression& node);
    FastScalarValue tryEvaluateFastExpressionScalarNode(const Expression& node) {
        return node.inPlace != nullptr ? fastScalarOf(read(*node.inPlace)) : node.scalarRule(*this, node);
    }

    // A condition is decided exactly when its scalar is, so it needs no rules of its own.
    bool tryEvaluateFastExpressionBoolNode(const Expression& node, bool& truth) {
        const FastScalarValue scalar = tryEvaluateFastExpressionScalarNode(node);
        truth = fastScalarIsTruthy(scalar);
        return static_cast<bool>(scalar);
    }

    Variable evaluateFastExpressionNode(const Expression& node) {
        return node.inPlace != nullptr ? read(*node.inPlace) : node.valueRule(*this, node);
    }

    // False when a soft error has cut it short.
    bool evaluateArguments(const Expression& call, ArgumentList& arguments) {
        for (const Expression* argument : call.arguments) {
            arguments.append([&] { return evaluateFastExpressionNode(*argument); });
            if (script.shouldAbortForSoftRaisedError()) {
                return false;
            }
        }
        return true;
    }

    const Variable& read(const Name& name) const { return script.scopes.read(name); }

    // The value at the end of a path, in its place. Null unless each step is a position that an array has or
    // a text in a table.
    const Variable* follow(const Expression& path) const {
        const Variable* container =
            path.left->inPlace != nullptr ? &read(*path.left->inPlace) : followInner(*path.left);
        return container != nullptr ? findUsualElement(*container, read(*path.right->inPlace), *path.right)
                                    : nullptr;
    }

    // What follow() finds as far as that takes no call: a position in an array, or a text in a table where it
    // was found last time, one or two steps from a variable. A rule can try this without a frame. It gives
    // null, with the way on left in `rest`, where follow() has more to do, and also where follow() too would
    // find nothing.
    struct PathRest {
        bool needsFollow = false;        // the path is longer than this looks
        const Variable* table = nullptr; // the last step is to be searched for in this table
    };

    const Variable* findAtHand(const Expression& path, PathRest& rest) const {
        const Expression& inner = *path.left;
        const Variable* container = nullptr;
        if (inner.inPlace != nullptr) {
            container = &read(*inner.inPlace);
        } else if (inner.isPath && inner.left->inPlace != nullptr) {
            container = findAtHand(inner, rest);
            if (rest.table != nullptr) { // a step inside the path is to be searched for
                rest = {.needsFollow = true};
            }
        } else {
            rest.needsFollow = true;
        }
        if (container == nullptr) {
            return nullptr;
        }
        const Variable& key = read(*path.right->inPlace);
        if (!key.isString() || !container->isTable()) {
            return findArrayElement(*container, key);
        }
        const Variable* entry = findHintedEntry(container->asTable(), key.asString(), *path.right);
        rest.table = entry == nullptr ? container : nullptr;
        return entry;
    }

    // The element that a node marked isElementAtHand finds, in its place, as its Variable rule finds it
    // before it copies it. Null wherever that rule would do more, which is then left to the rule: evaluating
    // again a key that makes no call changes nothing, and raises no error that the first time did not.
    const Variable* elementInPlace(const Expression& node) {
        if (node.isPath) {
            PathRest rest;
            return findAtHand(node, rest);
        }
        const Expression& inner = *node.left;
        const Variable* container = inner.inPlace != nullptr ? &read(*inner.inPlace) : elementInPlace(inner);
        if (container == nullptr || !container->isArray()) {
            return nullptr;
        }
        const FastScalarValue position = tryEvaluateFastExpressionIntNode(*node.right);
        return position ? findArrayElement(*container, position.intValue()) : nullptr;
    }

    // The element that a whole path finds at hand; null where it finds none, or is no path.
    const Variable* elementAtHand(const Expression& path) const {
        PathRest rest;
        return path.isPath ? findAtHand(path, rest) : nullptr;
    }

    // What follow() finds on the way that findAtHand left in `rest`: the last step searched for in a table,
    // or else the whole path.
    const Variable* followRest(const Expression& path, const PathRest& rest) const {
        if (rest.table == nullptr) {
            return follow(path);
        }
        const Variable* entry =
            searchEntry(rest.table->asTable(), read(*path.right->inPlace).asString(), *path.right);
        return entry != nullptr ? entry : &script.nil;
    }

    const Variable* findUsualElement(const Variable& container, const Variable& key,
                                     const Expression& keyNode) const {
        if (!key.isString() || !container.isTable()) {
            return findArrayElement(container, key);
        }
        const Variable* entry = findEntry(container.asTable(), key.asString(), keyNode);
        return entry != nullptr ? entry : &script.nil;
    }

    // The callee of `name(...)` or `name['key'](...)`, found without evaluating anything; otherwise null.
    const Variable* peekCallee(const Expression& call) const {
        const Expression& callee = *call.left;
        return callee.inPlace != nullptr ? &read(*callee.inPlace) : peekLibraryEntry(callee);
    }

    // A callee such as `string['sub']` or `s['upper']`.
    static bool isNameAtConstantKey(const Expression& callee) {
        return callee.isPath && callee.left->inPlace != nullptr &&
               callee.right->kind == FastExprNodeKind::String;
    }

    // The `s` of a call such as `s['upper']()`, if it is a string.
    const Variable* peekMethodReceiver(const Expression& call) const {
        const Expression& callee = *call.left;
        return isNameAtConstantKey(callee) && read(*callee.left->name).isString() ? &read(*callee.left->name)
                                                                                  : nullptr;
    }

    // Its number if the callee can be found so and is a builtin.
    BuiltinId peekBuiltinId(const Expression& call) const {
        const Variable* callee = peekCallee(call);
        return callee != nullptr ? builtinIdOf(*callee) : BuiltinId::None;
    }

    CallKind kindOf(const Expression& call) const {
        const Variable* callee = peekCallee(call);
        return callee != nullptr ? callKindOf(*callee) : kindOfIndirect(call);
    }

    // For a callee that peekCallee does not find. No builtin gives a scalar when it is reached that way.
    CallKind kindOfIndirect(const Expression& call) const;

    KorvelScript& script;
    Recollection* const memory; // null unless this evaluation includes an Attempt::Remembered

private:
    const Variable* followInner(const Expression& path) const;
    const Variable* peekLibraryEntry(const Expression& callee) const;
};

// The value of a node for as long as this lives. It is copied only if it cannot be read in place.
class NodeValue {
public:
    NodeValue(FastEvaluator& evaluator, const Expression& node) {
        value = node.inPlace != nullptr ? &evaluator.read(*node.inPlace)
                                        : new (&owned) Variable(node.valueRule(evaluator, node));
    }
    // The container of an index that is marked containerAtHand, read where it lies if it is found at hand.
    struct ContainerOf {
        const Expression& index;
    };
    NodeValue(FastEvaluator& evaluator, ContainerOf of) {
        const Expression& node = *of.index.left;
        const Variable* element = evaluator.elementInPlace(node);
        value = element != nullptr ? element : new (&owned) Variable(node.valueRule(evaluator, node));
    }
    NodeValue(const NodeValue&) = delete;
    NodeValue& operator=(const NodeValue&) = delete;
    ~NodeValue() {
        if (isOwned()) {
            owned.~Variable();
        }
    }

    const Variable& operator*() const { return *value; }
    const Variable* operator->() const { return value; }
    bool isOwned() const { return value == &owned; }
    Variable release() { return std::move(owned); }

private:
    union {
        Variable owned;
    };
    const Variable* value;
};

// The container of an index, which one marked containerAtHand reads where it lies if it can.
template <bool AtHand>
NodeValue containerOf(FastEvaluator& evaluator, const Expression& node) {
    if constexpr (AtHand) {
        return NodeValue(evaluator, NodeValue::ContainerOf{node});
    } else {
        return NodeValue(evaluator, *node.left);
    }
}

// Nodes at least this far above the leaves look at the machine's stack before they go deeper.
constexpr int kGuardedHeight = 16;

ScalarRule scalarRuleFor(const Expression& node);
// For the root of an expression that is only ever a condition: it may then take rules that a value could not.
void linkAsCondition(Expression& root);
ValueRule valueRuleFor(const Expression& node);
FastScalarValue tryEvaluateCallScalar(FastEvaluator& evaluator, const Expression& call);
