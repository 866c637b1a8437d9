#include "korvelscript/frontend/fast_expression.h"

#include "runtime/support/guards.h"
#include "runtime/support/stack_guard.h"

#include <algorithm>
#include <utility>

namespace {

using Kind = FastExprNodeKind;

Kind nodeKindOf(BinaryOperatorKind op) {
    constexpr Kind kByOperator[] = {Kind::Or,  Kind::And, Kind::Eq,     Kind::Ne,  Kind::Lt,
                                    Kind::Gt,  Kind::Le,  Kind::Ge,     Kind::Add, Kind::Sub,
                                    Kind::Mul, Kind::Div, Kind::IntDiv, Kind::Mod, Kind::Pow};
    return kByOperator[static_cast<size_t>(op) - static_cast<size_t>(BinaryOperatorKind::Or)];
}

// A precedence climber. Each step gives the index of its node, or kNoNode once `ok` has been cleared.
class Parser {
public:
    Parser(const kv::vector<TokenAnalysis>& analyses, size_t begin, size_t end)
        : analyses(analyses), pos(begin), end(end) {
        // No token makes more than one node.
        expr.nodes.reserve(end - begin);
        heights.reserve(end - begin);
    }

    FastExpression compile() {
        expr.root = parseExpression(kLowestPrecedence);
        if (!ok || pos != end) {
            return {};
        }
        expr.valid = true;
        return std::move(expr);
    }

private:
    int parseExpression(int minPrecedence) {
        if (pos == end || nesting == kMaxSourceNesting || kv::stackExhausted()) {
            return fail();
        }
        const kv::ScopedValue deeper(nesting, nesting + 1);
        int left = parseOperand();
        while (ok && pos < end) {
            const BinaryOperatorKind op = classifyBinaryOperator(analyses[pos].kind);
            if (binaryOperatorPrecedence(op) < minPrecedence) {
                break;
            }
            const size_t token = pos++;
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
            if (pos < end && !isStandaloneNotBoundary(analyses[pos].kind)) {
                return parseUnary(Kind::Not, token);
            }
            return addLeaf(Kind::Nil, token);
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
            return parseEnclosed(TokenKind::RightParen);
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
            do {
                arguments.push_back(parseExpression(kLowestPrecedence));
            } while (match(TokenKind::Comma));
            if (!match(TokenKind::RightParen)) {
                return fail();
            }
        }
        const int call = addNode(Kind::Call, callee, kNoNode, token);
        if (ok) {
            expr.nodes[call].right = static_cast<int32_t>(expr.callArgs.size());
            expr.nodes[call].intValue = static_cast<int32_t>(arguments.size());
            for (int argument : arguments) {
                expr.callArgs.push_back(argument);
                raiseAbove(call, argument);
            }
        }
        return call;
    }

    int addBool(bool value, size_t token) {
        const int node = addLeaf(Kind::Bool, token);
        expr.nodes[node].boolValue = value;
        return node;
    }

    int addString(size_t token) {
        const int node = addLeaf(Kind::String, token);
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

    int addNode(Kind kind, int left, int right, size_t token) {
        if (!ok) {
            return kNoNode;
        }
        const int index = static_cast<int>(expr.nodes.size());
        expr.nodes.push_back({.kind = kind,
                              .left = left,
                              .right = right,
                              .token = static_cast<uint16_t>(token),
                              .involvesFloat = involvesFloat(kind, left, right)});
        heights.push_back(1);
        raiseAbove(index, left);
        raiseAbove(index, right);
        return index;
    }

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

    const kv::vector<TokenAnalysis>& analyses;
    size_t pos;
    size_t end;
    bool ok = true;
    FastExpression expr;
    kv::vector<int> heights; // of the subtree under each node
    int nesting = 0;
};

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
    if (begin >= end || end > tokens.size() || analyses.size() != tokens.size() ||
        end > kMaxFastExpressionTokens) {
        return {};
    }
    return Parser(analyses, begin, end).compile();
}
