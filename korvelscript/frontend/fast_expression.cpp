/*
 * Compiles a token range into a flat node array by recursive descent with precedence climbing.
 * Binary operators are joined in parseExpression, which calls parseOperand for what stands between
 * them; brackets, arguments and literal items lead back to parseExpression. The first failure
 * clears a shared flag that makes the remaining steps unwind to an invalid result.
 * compileFastExpressionRange tries a plain pass and, if that stopped at an array or table literal,
 * starts again with a fresh parser that takes literals; compileSteppingExpressionRange goes
 * straight to the second kind.
 */
#include "korvelscript/frontend/fast_expression.h"

#include "runtime/support/guards.h"
#include "runtime/support/stack_guard.h"

#include <algorithm>
#include <utility>

namespace {

using Kind = FastExprNodeKind;

// The table is indexed by the distance from BinaryOperatorKind::Or, so its order must follow that
// enum's: two places after Or gives Kind::Eq. Nothing checks the bounds, so other operators must
// not get here.
Kind nodeKindOf(BinaryOperatorKind op) {
    constexpr Kind kByOperator[] = {Kind::Or,  Kind::And, Kind::Eq,     Kind::Ne,  Kind::Lt,
                                    Kind::Gt,  Kind::Le,  Kind::Ge,     Kind::Add, Kind::Sub,
                                    Kind::Mul, Kind::Div, Kind::IntDiv, Kind::Mod, Kind::Pow};
    return kByOperator[static_cast<size_t>(op) - static_cast<size_t>(BinaryOperatorKind::Or)];
}

// A precedence climber. Each step gives the index of its node, or kNoNode once `ok` has been cleared.
//
// An array or table literal is taken only in a pass of its own, which follows the token-level evaluator's
// grammar to the letter, as the expression is then evaluated as that evaluator would evaluate it: a number
// takes no index or call, a `not` that stands for nil is left to that evaluator, as it reads no token, and a
// pair of parentheses is a node of its own, as the closing one is read after what they hold.
class Parser {
public:
    Parser(const kv::vector<TokenAnalysis>& analyses, size_t begin, size_t end, bool takesLiterals)
        : analyses(analyses), pos(begin), end(end), takesLiterals(takesLiterals) {
        // No token makes more than one node.
        expr.nodes.reserve(end - begin);
        heights.reserve(end - begin);
    }

    // Good for one use, as the result is moved out. Tokens left over make the whole range fail,
    // even after a valid expression.
    FastExpression compile() {
        expr.root = parseExpression(kLowestPrecedence);
        if (!ok || pos != end) {
            return {};
        }
        expr.valid = true;
        expr.holdsLiteral = takesLiterals;
        return std::move(expr);
    }

    // Whether the pass that declined met a literal, which a pass that takes them may compile.
    bool metLiteral() const { return sawLiteral; }

private:
    int parseExpression(int minPrecedence) {
        // Keeps parseOperand from reading past the range, since it takes a token without a check.
        // Unary operators and right operands recurse through here just as brackets do, so they use
        // up nesting too.
        if (pos == end || nesting == kMaxSourceNesting || kv::stackExhausted()) {
            return fail();
        }
        const kv::ScopedValue deeper(nesting, nesting + 1);
        int left = parseOperand();
        while (ok && pos < end) {
            // An operator ranked below minPrecedence is left unread for the caller's loop. With
            // `*` ranked above `+`, `1 + 2 * 3` puts the numbers at nodes 0, 1 and 2, Mul(1, 2) at
            // 3 and Add(0, 3) at 4, which is the root.
            const BinaryOperatorKind op = classifyBinaryOperator(analyses[pos].kind);
            if (binaryOperatorPrecedence(op) < minPrecedence) {
                break;
            }
            const size_t token = pos++;
            // This minimum settles the grouping: one above the operator's own precedence leaves
            // the next equal operator to this loop, and one equal to it gives that operator to the
            // right operand.
            const int right = parseExpression(rightOperandPrecedence(op));
            left = addNode(nodeKindOf(op), left, right, token);
        }
        return left;
    }

    int parseOperand() {
        const size_t token = pos++;
        switch (analyses[token].kind) {
        case TokenKind::Plus:
            return parseExpression(kUnaryPrecedence);
        case TokenKind::Minus:
            return parseUnary(Kind::Negate, token);
        case TokenKind::Bang:
            return parseUnary(Kind::Not, token);
        case TokenKind::Hash:
            return parseUnary(Kind::Length, token);
        case TokenKind::Not:
            // With nothing after it, as in `x == not`, or with a boundary token next, this is a
            // value and not an operator: the plain pass makes it a Nil leaf.
            if (pos < end && !isStandaloneNotBoundary(analyses[pos].kind)) {
                return parseUnary(Kind::Not, token);
            }
            return takesLiterals ? fail() : addLeaf(Kind::Nil, token);
        case TokenKind::Number:
        case TokenKind::True:
        case TokenKind::False:
            return takesLiterals ? parsePrimary(token) : parsePostfix(parsePrimary(token));
        default:
            return parsePostfix(parsePrimary(token));
        }
    }

    int parseUnary(Kind kind, size_t token) {
        return addNode(kind, parseExpression(kUnaryPrecedence), kNoNode, token);
    }

    int parsePrimary(size_t token) {
        switch (analyses[token].kind) {
        case TokenKind::LeftParen:
            // The plain pass drops the parentheses and returns the inner node, whose lastToken
            // stops short of the `)`. A Group's lastToken is the `)` itself, as parseEnclosed has
            // read it before addNode looks at pos.
            return takesLiterals ? addNode(Kind::Group, parseEnclosed(TokenKind::RightParen), kNoNode, token)
                                 : parseEnclosed(TokenKind::RightParen);
        case TokenKind::LeftBracket:
            return takesLiterals ? parseArray(token) : declineLiteral();
        case TokenKind::LeftBrace:
            return takesLiterals ? parseTable(token) : declineLiteral();
        case TokenKind::True:
            return addBool(true, token);
        case TokenKind::False:
            return addBool(false, token);
        case TokenKind::String:
            return addString(token);
        case TokenKind::Number:
            return addNumber(token);
        default:
            return analyses[token].isIdentifier ? addLeaf(Kind::Identifier, token) : fail();
        }
    }

    int parseEnclosed(TokenKind closer) {
        const int inner = parseExpression(kLowestPrecedence);
        return match(closer) ? inner : fail();
    }

    // Each suffix wraps what came before it. For `a[1](2)` node 2 is the Index of nodes 0 and 1,
    // and node 4 is the Call whose left is 2 and whose one argument is node 3.
    int parsePostfix(int base) {
        while (ok) {
            const size_t token = pos;
            if (match(TokenKind::LeftBracket)) {
                base = addNode(Kind::Index, base, parseEnclosed(TokenKind::RightBracket), token);
            } else if (match(TokenKind::LeftParen)) {
                base = parseCall(base, token);
            } else {
                break;
            }
        }
        return base;
    }

    int parseCall(int callee, size_t token) {
        // Gathered apart from callArgs, to which the calls inside these arguments add their own.
        kv::vector<int> arguments;
        if (!match(TokenKind::RightParen)) {
            // A comma must be followed by another argument, unlike in a literal. After a failed
            // argument both matches refuse, so the kNoNode just gathered is never stored.
            do {
                arguments.push_back(parseExpression(kLowestPrecedence));
            } while (match(TokenKind::Comma));
            if (!match(TokenKind::RightParen)) {
                return fail();
            }
        }
        return addList(Kind::Call, callee, arguments, token);
    }

    int declineLiteral() {
        sawLiteral = true;
        return fail();
    }

    // The items after the opening bracket, and the closing one. There may be a comma after the last item.
    template <class Item>
    bool parseItems(TokenKind closer, kv::vector<int>& items, Item item) {
        if (match(closer)) {
            return true;
        }
        while (ok) {
            items.push_back(item());
            if (match(closer)) {
                return true;
            }
            if (!match(TokenKind::Comma)) {
                return false;
            }
            if (match(closer)) {
                return true;
            }
        }
        return false;
    }

    int parseArray(size_t token) {
        kv::vector<int> items;
        if (!parseItems(TokenKind::RightBracket, items, [&] { return parseExpression(kLowestPrecedence); })) {
            return fail();
        }
        return addList(Kind::ArrayLiteral, kNoNode, items, token);
    }

    int parseTable(size_t token) {
        kv::vector<int> items;
        if (!parseItems(TokenKind::RightBrace, items, [&] { return parseTableEntry(); })) {
            return fail();
        }
        return addList(Kind::TableLiteral, kNoNode, items, token);
    }

    // A key that is written out is a name, a number or a string, followed by `:` or `=`.
    int parseTableEntry() {
        const size_t token = pos;
        // A `[` at the start of an entry is taken as a computed key, so `{[1, 2]}` fails at the
        // comma instead of holding an array.
        if (match(TokenKind::LeftBracket)) {
            const int key = parseEnclosed(TokenKind::RightBracket);
            if (!match(TokenKind::Colon) && !match(TokenKind::Assign)) {
                return fail();
            }
            return addNode(Kind::ComputedEntry, key, parseExpression(kLowestPrecedence), token);
        }
        if (pos + 1 >= end ||
            (analyses[pos + 1].kind != TokenKind::Colon && analyses[pos + 1].kind != TokenKind::Assign)) {
            return parseExpression(kLowestPrecedence);
        }
        const TokenAnalysis& key = analyses[pos];
        if (!key.isIdentifier && key.kind != TokenKind::String && key.kind != TokenKind::Number) {
            return fail();
        }
        pos += 2;
        return addNode(Kind::NamedEntry, parseExpression(kLowestPrecedence), kNoNode, token);
    }

    // A call keeps its arguments in callArgs, and a literal its items: the node gives where they start and
    // how many there are.
    int addList(Kind kind, int left, const kv::vector<int>& items, size_t token) {
        const int list = addNode(kind, left, kNoNode, token);
        if (ok) {
            // Filled in after addNode, which would take this offset for the index of a child node.
            // In `f(x, y)` the name is node 0, the arguments are 1 and 2, and the Call is node 3
            // with right 0 and intValue 2.
            expr.nodes[list].right = static_cast<int32_t>(expr.callArgs.size());
            expr.nodes[list].intValue = static_cast<int32_t>(items.size());
            for (int item : items) {
                expr.callArgs.push_back(item);
                raiseAbove(list, item);
            }
        }
        return list;
    }

    // Here and in addString and addNumber the leaf's index is used at once, so `ok` must be set on
    // entry: kNoNode is no index.
    int addBool(bool value, size_t token) {
        const int node = addLeaf(Kind::Bool, token);
        expr.nodes[node].boolValue = value;
        return node;
    }

    int addString(size_t token) {
        const int node = addLeaf(Kind::String, token);
        // Fits in 16 bits: each string takes a token of its own, and isCompilableRange admits at
        // most 65535 tokens, so the last index is 65534 at most.
        expr.nodes[node].stringIndex = static_cast<uint16_t>(expr.strings.size());
        expr.strings.push_back(analyses[token].stringValue);
        return node;
    }

    int addNumber(size_t token) {
        const TokenAnalysis& number = analyses[token];
        if (!number.intParsed && !number.floatParsed) {
            return fail();
        }
        const int node = addLeaf(number.intParsed ? Kind::Int : Kind::Float, token);
        expr.nodes[node].intValue = number.intValue;
        expr.nodes[node].floatValue = number.floatValue;
        return node;
    }

    int addLeaf(Kind kind, size_t token) { return addNode(kind, kNoNode, kNoNode, token); }

    // Call it once the node's tokens have been read, as lastToken is taken from pos. nodes and
    // heights must grow together, so that one index serves both.
    int addNode(Kind kind, int left, int right, size_t token) {
        if (!ok) {
            return kNoNode;
        }
        const int index = static_cast<int>(expr.nodes.size());
        expr.nodes.push_back({.kind = kind,
                              .left = left,
                              .right = right,
                              .token = static_cast<uint16_t>(token),
                              .lastToken = static_cast<uint16_t>(pos - 1),
                              .involvesFloat = involvesFloat(kind, left, right)});
        heights.push_back(1);
        raiseAbove(index, left);
        raiseAbove(index, right);
        return index;
    }

    // Needs just the children's flags, which were settled when those nodes were added. Div and Pow
    // count as float whatever their operands, so an Add over a Div is marked, while an IntDiv over
    // 1.5 is not.
    bool involvesFloat(Kind kind, int left, int right) const {
        switch (kind) {
        case Kind::Float:
        case Kind::Div:
        case Kind::Pow:
            return true;
        case Kind::Index:
        case Kind::Call:
        case Kind::Not:
        case Kind::Length:
        case Kind::IntDiv:
            return false;
        default:
            return (left != kNoNode && expr.nodes[left].involvesFloat) ||
                   (right != kNoNode && expr.nodes[right].involvesFloat);
        }
    }

    // A chain of suffixes grows the tree without nesting deeper: `a[1][1][1]` has height 4 while
    // nesting never passes 2, so this limit is needed beside that of parseExpression.
    void raiseAbove(int parent, int child) {
        if (child != kNoNode) {
            heights[parent] = std::max(heights[parent], heights[child] + 1);
        }
        if (heights[parent] > kMaxFastExpressionHeight) {
            fail();
        }
    }

    bool match(TokenKind kind) {
        if (!ok || pos == end || analyses[pos].kind != kind) {
            return false;
        }
        ++pos;
        return true;
    }

    int fail() {
        ok = false;
        return kNoNode;
    }

    // Held by reference, so it has to outlive the parser. pos and end count from the start of the
    // statement, not of the range.
    const kv::vector<TokenAnalysis>& analyses;
    size_t pos;
    size_t end;
    const bool takesLiterals;
    bool sawLiteral = false;
    bool ok = true;
    FastExpression expr;
    kv::vector<int> heights; // of the subtree under each node
    int nesting = 0;
};

// A range that either pass may take: not empty, within the statement, and short enough for a node's token.
bool isCompilableRange(const kv::vector<kv::string>& tokens, const kv::vector<TokenAnalysis>& analyses,
                       size_t begin, size_t end) {
    return begin < end && end <= tokens.size() && analyses.size() == tokens.size() &&
           end <= kMaxFastExpressionTokens;
}

} // namespace

FastExpression compileEmptyContainer(const kv::vector<TokenAnalysis>& analyses, size_t begin, size_t end) {
    if (end != begin + 2 || end > analyses.size()) {
        return {};
    }
    const TokenKind opener = analyses[begin].kind;
    const TokenKind closer = analyses[begin + 1].kind;
    const bool isArray = opener == TokenKind::LeftBracket && closer == TokenKind::RightBracket;
    if (!isArray && !(opener == TokenKind::LeftBrace && closer == TokenKind::RightBrace)) {
        return {};
    }
    FastExpression expression;
    expression.nodes.push_back(
        {.kind = isArray ? Kind::EmptyArray : Kind::EmptyTable, .token = static_cast<uint16_t>(begin)});
    expression.root = 0;
    expression.valid = true;
    return expression;
}

FastExpression compileFastExpressionRange(const kv::vector<kv::string>& tokens,
                                          const kv::vector<TokenAnalysis>& analyses, size_t begin,
                                          size_t end) {
    // A lone `[]` or `{}` is declined here; compileEmptyContainer is the way to get one. Inside a
    // larger expression, as in `[[]]`, it is a literal with no items.
    if (!isCompilableRange(tokens, analyses, begin, end) ||
        compileEmptyContainer(analyses, begin, end).valid) {
        return {};
    }
    Parser plain(analyses, begin, end, false);
    FastExpression expression = plain.compile();
    if (expression.valid || !plain.metLiteral()) {
        return expression;
    }
    return Parser(analyses, begin, end, true).compile();
}

FastExpression compileSteppingExpressionRange(const kv::vector<kv::string>& tokens,
                                              const kv::vector<TokenAnalysis>& analyses, size_t begin,
                                              size_t end) {
    // Unlike above, a lone `[]` is compiled here, as an ArrayLiteral with no items, and
    // holdsLiteral is set even for `a + 1`.
    return isCompilableRange(tokens, analyses, begin, end) ? Parser(analyses, begin, end, true).compile()
                                                           : FastExpression();
}

bool makesCall(const FastExpression& expression) {
    // A flat scan finds calls at any depth, as nested ones are nodes of the same array. An
    // expression that failed to compile has no nodes and gives false.
    return std::any_of(expression.nodes.begin(), expression.nodes.end(),
                       [](const FastExprNode& node) { return node.kind == Kind::Call; });
}
