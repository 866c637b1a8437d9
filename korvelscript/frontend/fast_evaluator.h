// The evaluators of compiled expressions. The integer, scalar and condition evaluators compute without
// Variables and take the number zero as false; they decline whatever else they meet. The Variable evaluator
// takes every expression, and every number as true.
//
// A whole expression is a scalar's if it can be. Only the functions at the end of this file know that rule.
#pragma once

#include "korvelscript/frontend/expression.h"
#include "korvelscript/frontend/operators.h"
#include "korvelscript/frontend/recollection.h"
#include "korvelscript/korvelscript.h"
#include "korvelscript/runtime/argument_list.h"

Variable* searchEntry(Table& table, const kv::string& text, const Expression& key);

// The entry of a table under a text that `key` gave; null when there is none. Tables that are made alike
// have a key at the same place, so the place where it was last found is looked at first.
inline Variable* findEntry(Table& table, const kv::string& text, const Expression& key) {
    if (key.entryHint < table.endPosition() && table.itemAt(key.entryHint).first.sharesBytesWith(text)) {
        return &table.itemAt(key.entryHint).second;
    }
    return searchEntry(table, text, key);
}

// What the scalar evaluator makes of a callee.
enum class CallKind : uint8_t {
    Declined,
    Numeric,    // a builtin of numbers, whose arguments are scalars too
    Dispatched, // a builtin that gives a scalar for arguments of any type
    General,    // a function in fast mode, or a callee that has yet to be evaluated
};

constexpr CallKind callKindOf(BuiltinId id) {
    switch (id) {
    case BuiltinId::ToNumber:
    case BuiltinId::Len:
    case BuiltinId::StringLen:
    case BuiltinId::StringByte:
    case BuiltinId::Utf8Len:
        return CallKind::Dispatched;
    case BuiltinId::GetTimeMs:
        return CallKind::Numeric;
    default:
        return id >= BuiltinId::MathFloor && id <= BuiltinId::MathSqrt ? CallKind::Numeric
                                                                       : CallKind::Declined;
    }
}

inline CallKind callKindOf(const Variable& callee) {
    if (const BuiltinId id = builtinIdOf(callee); id != BuiltinId::None) {
        return callKindOf(id);
    }
    return givesOneFastValue(callee) ? CallKind::General : CallKind::Declined;
}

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
        if (const Variable* callee = peekCallee(call)) [[likely]] {
            return callKindOf(*callee);
        }
        return peekMethodReceiver(call) != nullptr ? CallKind::Declined : CallKind::General;
    }

    KorvelScript& script;
    Recollection* const memory; // null unless this evaluation includes an Attempt::Remembered

private:
    static bool isNameAtConstantKey(const Expression& callee) {
        return callee.isPath && callee.left->inPlace != nullptr &&
               callee.right->kind == FastExprNodeKind::String;
    }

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

// Nodes at least this far above the leaves look at the machine's stack before they go deeper.
constexpr int kGuardedHeight = 16;

ScalarRule scalarRuleFor(const Expression& node);
ValueRule valueRuleFor(const Expression& node);
FastScalarValue tryEvaluateCallScalar(FastEvaluator& evaluator, const Expression& call);

// ---- Whole expressions ----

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
    return {};
}

inline Variable evaluateFastExpression(KorvelScript& script, const Expression& root) {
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

bool evaluateGeneralCondition(FastEvaluator& evaluator, const Expression& root);

inline bool evaluateFastCondition(FastEvaluator& evaluator, const Expression& root) {
    if (root.attempt == Attempt::Plain) [[likely]] {
        if (bool truth = false; evaluator.tryEvaluateFastExpressionBoolNode(root, truth)) {
            return truth;
        }
    }
    return evaluateGeneralCondition(evaluator, root);
}

// Carries out a statement that calls the builtin `assert`; false, with nothing evaluated, for any other.
bool tryExecuteDiscardedFastCall(KorvelScript& script, const Expression& root);
