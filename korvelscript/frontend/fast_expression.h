// An expression compiled ahead of time into a flat array of nodes, children before their parents.
// Only part of the language compiles, and failing to is no error: the statement then evaluates those tokens
// with the token-level evaluator, which is also the one that reports bad syntax.
#pragma once

#include "korvelscript/frontend/token.h"
#include "runtime/support/string.h"
#include "runtime/support/vector.h"

#include <cstddef>
#include <cstdint>

enum class FastExprNodeKind : uint8_t {
    Int = 1,
    Float,
    String,
    Bool,
    Nil,
    Identifier,
    Index,
    Call,
    Negate,
    Not,
    Length,
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    Pow,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    And,
    Or,
    EmptyArray, // only ever a whole expression: `[]`
    EmptyTable, // `{}`
    // The kinds below occur only in an expression that holds a literal with items, which is evaluated as the
    // token-level evaluator steps through its tokens.
    ArrayLiteral,  // its items are listed as a call's arguments are
    TableLiteral,  // its items are values, which come in order, and the two kinds of entry below
    NamedEntry,    // `key: value`, with the key as its token and the value on the left
    ComputedEntry, // `[key]: value`
    Group,         // parentheses, whose closing one is read after what they hold
};

constexpr int32_t kNoNode = -1;

// Nodes name their tokens in 16 bits, so a range that ends beyond this token is not compiled.
constexpr size_t kMaxFastExpressionTokens = UINT16_MAX;

// The evaluators recurse over the tree, so a taller one is not compiled. The token-level evaluator takes a
// long flat chain such as 1 + 1 + ... in a loop.
constexpr int kMaxFastExpressionHeight = kMaxSourceNesting;

struct FastExprNode {
    FastExprNodeKind kind = FastExprNodeKind::Nil;
    int32_t left = kNoNode;
    int32_t right = kNoNode; // of a call or a literal: where its arguments or items start in `callArgs`
    uint16_t token = 0;      // counted from the start of the statement
    uint16_t lastToken = 0;  // the last of the node's tokens
    uint16_t stringIndex = 0;
    int32_t intValue = 0; // of a call or a literal: the number of its arguments or items
    float floatValue = 0;
    bool boolValue = false;
    bool involvesFloat = false; // by the shape of the tree alone; evaluating it as ints would be in vain
};

struct FastExpression {
    bool valid = false;
    // Taken by the pass that follows the token-level evaluator's grammar, as an array or table literal with
    // items is, which is no scalar evaluator's; such an expression steps through its tokens.
    bool holdsLiteral = false;
    int32_t root = kNoNode;
    kv::vector<kv::string> strings;
    kv::vector<int> callArgs;
    kv::vector<FastExprNode> nodes;
};

// The right-hand side `name(arguments)` of an assignment.
struct FastCallExpression {
    bool valid = false;
    uint16_t calleeToken = 0;
    kv::vector<FastExpression> args;
};

// `[]` or `{}` as a whole expression, which makes a fresh container and cannot fail; otherwise invalid. The
// statements that take one this way are those where nothing else about them depends on how it was evaluated.
FastExpression compileEmptyContainer(const kv::vector<TokenAnalysis>& analyses, size_t begin, size_t end);

FastExpression compileFastExpressionRange(const kv::vector<kv::string>& tokens,
                                          const kv::vector<TokenAnalysis>& analyses, size_t begin,
                                          size_t end);

// The same by the pass that takes literals, whether or not the expression holds one, for a value that is to
// be evaluated exactly as its tokens would be.
FastExpression compileSteppingExpressionRange(const kv::vector<kv::string>& tokens,
                                              const kv::vector<TokenAnalysis>& analyses, size_t begin,
                                              size_t end);

bool makesCall(const FastExpression& expression);
