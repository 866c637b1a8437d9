// How expressions are evaluated. A node can be asked for its value, for a number, for its truth, or for a
// look at the value where it already lies. Which routines answer is decided once, before the chunk runs, from
// the node's kind and those of its operands: `i + 1` gets an addition that reads a local and a literal on the
// spot. Each kind of node is written as one function, from which Computed or Stored derives all four answers.
//
// The compiler stops inlining long before all these routines are made, so the small steps that they share
// insist on it. Without that, scripts run up to a tenth slower and each call takes more stack.
#pragma once

#include "korvellua/runtime/interpreter.h"

namespace korvel::lua {

[[gnu::always_inline]] inline Value evaluateExpression(const Expr& expression, Environment* env) {
    return expression.evaluator.value(expression, env);
}

[[gnu::always_inline]] inline Number evaluateNumber(const Expr& expression, Environment* env) {
    return expression.evaluator.number(expression, env);
}

[[gnu::always_inline]] inline bool evaluateCondition(const Expr& expression, Environment* env) {
    return expression.evaluator.truth(expression, env);
}

// The value without a copy. One that lies nowhere yet, or the table that it lies in, is kept in `temporary`,
// which starts as nil. The reference is good until the next call or assignment.
[[gnu::always_inline]] inline const Value& borrowValue(const Expr& expression, Environment* env,
                                                       Value& temporary) {
    return expression.evaluator.borrow(expression, env, temporary);
}

// A node whose function makes a Value, a Number or a bool.
template <typename Node, auto compute>
struct Computed {
    using Made = decltype(compute(std::declval<const Node&>(), nullptr));

    [[gnu::always_inline]] static Value value(const Expr& node, Environment* env) {
        return compute(as<Node>(node), env);
    }
    [[gnu::always_inline]] static Number number(const Expr& node, Environment* env) {
        if constexpr (std::same_as<decltype(compute(as<Node>(node), env)), Number>) {
            return compute(as<Node>(node), env);
        } else {
            return value(node, env).number();
        }
    }
    [[gnu::always_inline]] static bool truth(const Expr& node, Environment* env) {
        if constexpr (std::same_as<decltype(compute(as<Node>(node), env)), bool>) {
            return compute(as<Node>(node), env);
        } else {
            return value(node, env).isTruthy();
        }
    }
    [[gnu::always_inline]] static const Value& borrow(const Expr& node, Environment* env, Value& temporary) {
        return temporary = value(node, env);
    }
};

// A node whose function finds a value that is already there.
template <typename Node, auto find>
struct Stored {
    [[gnu::always_inline]] static Value value(const Expr& node, Environment* env) {
        Value temporary;
        return borrow(node, env, temporary);
    }
    [[gnu::always_inline]] static Number number(const Expr& node, Environment* env) {
        Value temporary;
        return borrow(node, env, temporary).number();
    }
    [[gnu::always_inline]] static bool truth(const Expr& node, Environment* env) {
        Value temporary;
        return borrow(node, env, temporary).isTruthy();
    }
    [[gnu::always_inline]] static const Value& borrow(const Expr& node, Environment* env, Value& temporary) {
        return find(as<Node>(node), env, temporary);
    }
};

// The answers that a node asks seldom, if ever, of one that makes a number or a truth: the truth of the
// number, the number of the truth, or a look at either, which lies nowhere yet. One routine of each serves
// every such node and asks it for its value, so that the routines made for each form of node take half the
// room.
Number numberOfValue(const Expr& node, Environment* env);
bool truthOfValue(const Expr& node, Environment* env);
const Value& borrowOfValue(const Expr& node, Environment* env, Value& temporary);

template <typename Form>
constexpr Evaluator evaluatorOf() {
    if constexpr (requires { typename Form::Made; }) {
        if constexpr (std::same_as<typename Form::Made, Number>) {
            return {Form::value, Form::number, truthOfValue, borrowOfValue};
        } else if constexpr (std::same_as<typename Form::Made, bool>) {
            return {Form::value, numberOfValue, Form::truth, borrowOfValue};
        }
    }
    return {Form::value, Form::number, Form::truth, Form::borrow};
}

template <typename Form>
inline constexpr Evaluator kEvaluatorOf = evaluatorOf<Form>();

// For a node whose operands have been resolved.
const Evaluator* chooseEvaluator(const Expr& expression);
const Evaluator* chooseArithmetic(const BinaryExpr& arithmetic);
const Evaluator* chooseComparison(const BinaryExpr& comparison);
const Evaluator* chooseField(const FieldExpr& field);
const Evaluator* chooseElement(const IndexExpr& element);

} // namespace korvel::lua
