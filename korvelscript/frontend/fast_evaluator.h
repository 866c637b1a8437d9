// The evaluators of compiled expressions. The integer, scalar and condition evaluators compute without
// Variables and take the number zero as false; they decline whatever else they meet. The Variable evaluator
// takes every expression, and every number as true.
//
// A whole expression is a scalar's if it can be. Only the functions at the end of this file know that rule.
#pragma once

#include "korvelscript/frontend/expression.h"
#include "korvelscript/frontend/recollection.h"
#include "korvelscript/korvelscript.h"
#include "korvelscript/runtime/argument_list.h"

#include <optional>

class FastEvaluator {
public:
    explicit FastEvaluator(KorvelScript& interpreter, Recollection* recollection = nullptr)
        : script(interpreter), memory(recollection) {}

    // These two decline with a scalar of kind None.
    FastScalarValue tryEvaluateFastExpressionIntNode(const Expression& node);
    [[gnu::always_inline]] FastScalarValue tryEvaluateFastExpressionScalarNode(const Expression& node) {
        return node.inPlace != nullptr ? fastScalarOf(read(*node.inPlace)) : node.scalarRule(*this, node);
    }

    // A condition is decided exactly when its scalar is, so it needs no rules of its own.
    [[gnu::always_inline]] std::optional<bool> tryEvaluateFastExpressionBoolNode(const Expression& node) {
        const FastScalarValue scalar = tryEvaluateFastExpressionScalarNode(node);
        return scalar ? std::optional(fastScalarIsTruthy(scalar)) : std::nullopt;
    }

    [[gnu::always_inline]] Variable evaluateFastExpressionNode(const Expression& node) {
        return node.inPlace != nullptr ? read(*node.inPlace) : node.valueRule(*this, node);
    }

    // False when a soft error has cut it short.
    [[gnu::always_inline]] bool evaluateArguments(const Expression& call, ArgumentList& arguments) {
        for (const Expression* argument : call.arguments) {
            arguments.append([&]() __attribute__((always_inline)) {
                return evaluateFastExpressionNode(*argument);
            });
            if (script.shouldAbortForSoftRaisedError()) {
                return false;
            }
        }
        return true;
    }

    const Variable& read(const Name& name) const { return script.scopes.read(name); }

    // The callee of `name(...)` or `name['key'](...)`, found without evaluating anything; otherwise null.
    const Variable* peekCallee(const Expression& call) const {
        const Expression& callee = *call.left;
        if (callee.kind == FastExprNodeKind::Identifier) {
            return &read(*callee.name);
        }
        return callee.kind == FastExprNodeKind::Index ? peekLibraryEntry(callee) : nullptr;
    }

    // The `s` of a call such as `s['upper']()`, if it is a string.
    const Variable* peekMethodReceiver(const Expression& call) const {
        const Expression& callee = *call.left;
        const bool isNamed = callee.kind == FastExprNodeKind::Index && isNameAtConstantKey(callee);
        return isNamed && read(*callee.left->name).isString() ? &read(*callee.left->name) : nullptr;
    }

    // Its number if the callee can be found so and is a builtin.
    BuiltinId peekBuiltinId(const Expression& call) const {
        const Variable* callee = peekCallee(call);
        return callee != nullptr ? builtinIdOf(*callee) : BuiltinId::None;
    }

    // Whether the scalar evaluator has any chance with this call.
    bool mayGiveScalar(const Expression& call) const;
    // Whether it would evaluate the arguments as scalars too.
    bool takesScalarArguments(const Expression& call) const;

    KorvelScript& script;
    Recollection* const memory; // null unless this evaluation includes an Attempt::Remembered

private:
    static bool isNameAtConstantKey(const Expression& index) {
        return index.left->kind == FastExprNodeKind::Identifier &&
               index.right->kind == FastExprNodeKind::String;
    }

    const Variable* peekLibraryEntry(const Expression& index) const {
        if (!isNameAtConstantKey(index)) {
            return nullptr;
        }
        const Variable& library = read(*index.left->name);
        return library.isTable() ? library.asTable().lookup(read(*index.right->name).asString()) : nullptr;
    }
};

// The value of a node for as long as this lives. It is copied only if it cannot be read in place.
class NodeValue {
public:
    [[gnu::always_inline]] NodeValue(FastEvaluator& evaluator, const Expression& node) {
        value = node.inPlace != nullptr ? &evaluator.read(*node.inPlace)
                                        : new (&owned) Variable(node.valueRule(evaluator, node));
    }
    NodeValue(const NodeValue&) = delete;
    NodeValue& operator=(const NodeValue&) = delete;
    [[gnu::always_inline]] ~NodeValue() {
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
           (root.leadingCall == nullptr || evaluator.mayGiveScalar(*root.leadingCall));
}

// The expression as a scalar if it is one. If not, the answer is of kind None and `value` has its value.
[[gnu::always_inline]] inline FastScalarValue
tryEvaluateFastExpressionScalar(KorvelScript& script, const Expression& root, Variable& value) {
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

[[gnu::always_inline]] inline Variable evaluateFastExpression(KorvelScript& script, const Expression& root) {
    FastEvaluator evaluator(script);
    if (root.isNeutral) {
        return evaluator.evaluateFastExpressionNode(root);
    }
    if (root.attempt == Attempt::Plain) {
        if (const FastScalarValue scalar = root.scalarRule(evaluator, root)) {
            return fastScalarToVariable(scalar);
        }
    } else if (root.kind == FastExprNodeKind::Call ? evaluator.takesScalarArguments(root)
                                                   : isWorthRemembering(evaluator, root)) {
        return evaluateRemembering(script, root);
    }
    return root.valueRule(evaluator, root);
}

bool evaluateGeneralCondition(KorvelScript& script, const Expression& root);

[[gnu::always_inline]] inline bool evaluateFastCondition(KorvelScript& script, const Expression& root) {
    if (root.attempt == Attempt::Plain) [[likely]] {
        if (const std::optional<bool> truth = FastEvaluator(script).tryEvaluateFastExpressionBoolNode(root)) {
            return *truth;
        }
    }
    return evaluateGeneralCondition(script, root);
}

// Carries out a statement that calls the builtin `assert`; false, with nothing evaluated, for any other.
bool tryExecuteDiscardedFastCall(KorvelScript& script, const Expression& root);
