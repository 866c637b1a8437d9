// A compiled expression as it runs. Linking turns the indices of a FastExpression into pointers and chooses,
// for each node, the function that evaluates it as a scalar and the one that evaluates it as a Variable.
//
// The two evaluators do not always agree (zero is false only as a scalar, `^` is always a float there), and a
// script sees the scalar result whenever there is one. The flags below say when trying for it can be spared.
#pragma once

#include "korvelscript/frontend/fast_expression.h"
#include "korvelscript/runtime/fast_scalar.h"
#include "korvelscript/runtime/scopes.h"
#include "runtime/support/span.h"
#include "runtime/support/vector.h"

#include <cstdint>

class FastEvaluator;
struct Expression;
struct Token;

using ScalarRule = FastScalarValue (*)(FastEvaluator&, const Expression&);
using ValueRule = Variable (*)(FastEvaluator&, const Expression&);
using ExpressionList = kv::span<const Expression* const>;

// What trying the scalar evaluator on a node involves.
enum class Attempt : uint8_t {
    Plain,
    Remembered, // it may make calls or take long, so what it evaluates must be kept in case it declines
    Pointless,  // it is sure to decline, and nothing is lost by not trying
};

// The token-level evaluator differs from the Variable evaluator in a few corners, which a node can be linked
// to follow. A node can also be linked to step through its tokens as that evaluator does: the callee before
// the arguments, no stop at a soft error, and the token that an error is near made current where that
// evaluator reads it. A script cannot tell such a node from its tokens, and no scalar evaluator tries it:
// nothing in it is in place or a path, so no evaluator peeks at a callee in it, and it counts as neutral.
enum class ValueRules : uint8_t { Variable, TokenLevel, TokenSteps };

struct Expression {
    // A constant, or a variable that nothing can change before its value is used. It needs no rule.
    const Name* inPlace = nullptr;
    ScalarRule scalarRule = nullptr;
    ValueRule valueRule = nullptr;
    const Expression* left = nullptr; // also the container of an index and the callee of a call
    const Expression* right = nullptr;

    FastExprNodeKind kind = FastExprNodeKind::Nil;
    BinaryOperatorKind op = BinaryOperatorKind::None;
    Attempt attempt = Attempt::Plain;
    ValueRules rules = ValueRules::Variable;
    // The flags fit in what would otherwise be padding, so a node is no larger for them.
    bool isNeutral : 1 = false;       // both evaluators give it the same value
    bool failsAlike : 1 = false;      // the scalar evaluator raises no error in it that the other would not
    bool isIntegerShaped : 1 = false; // the integer evaluator knows all of it
    bool isTextChain : 1 = false;     // strings and calls like `toString(x)`, joined by `+`
    bool isPath : 1 = false;          // `name[a][b]...` with nothing to evaluate in it
    bool hasCalls : 1 = false;
    bool precedesCall : 1 = false; // it is an operand that has to be held while a later one makes a call
    bool isRemembered : 1 = false;
    // An index whose element can be read where it lies (see FastEvaluator::elementInPlace), and an index of
    // such an element at a key that makes no call, which can read its container there.
    bool isElementAtHand : 1 = false;
    bool containerAtHand : 1 = false;
    uint16_t height = 0;
    uint16_t keyDepth = 0; // how deep the keys in it nest

    mutable uint32_t entryHint = 0; // where a table last had this node's text as a key

    const Name* name = nullptr; // of a variable or a constant
    ExpressionList arguments;
    const Expression* leadingCall = nullptr; // the attempt is pointless if it would decline this call
    // The token that evaluating the tokens would end on: of an empty container, its closing bracket, and of
    // a node that steps through its tokens, its last one. Of a named entry of a table, its key.
    const Token* closer = nullptr;
};

// The nodes of one expression. They stay where they are when this is moved.
struct LinkedExpression {
    kv::vector<Expression> nodes;
    kv::vector<const Expression*> arguments;
};

// `operands` gives the variable or constant that each token of the statement stands for, and `tokens` the
// token itself, with one more for the end. An expression that holds a literal steps through its tokens.
LinkedExpression linkExpression(const FastExpression& compiled, const kv::vector<TokenAnalysis>& analyses,
                                const kv::vector<const Name*>& operands,
                                const kv::vector<const Token*>& tokens, ValueRules rules);
