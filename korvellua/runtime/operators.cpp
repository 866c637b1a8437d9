#include "korvellua/runtime/operators.h"

namespace korvel::lua {
namespace {

kv::string_view spellingOf(TokenKind arithmetic) {
    switch (arithmetic) {
    case TokenKind::Plus:
        return "+";
    case TokenKind::Minus:
        return "-";
    case TokenKind::Star:
        return "*";
    case TokenKind::Slash:
        return "/";
    default:
        return "%";
    }
}

// The first bytes settle most orderings of strings without a call.
int orderOf(const kv::string& left, const kv::string& right) {
    if (!left.empty() && !right.empty() && left.data()[0] != right.data()[0]) {
        return static_cast<unsigned char>(left.data()[0]) < static_cast<unsigned char>(right.data()[0]) ? -1
                                                                                                        : 1;
    }
    return left.compare(right);
}

} // namespace

void failArithmetic(TokenKind op, Number left, Number right, uint32_t line) {
    if (!left || !right) {
        failRuntime(line, "operator '", spellingOf(op), "' expects numbers");
    }
    failRuntime(line, op == TokenKind::Slash ? "division by zero" : "modulo by zero");
}

bool compareValues(const Value& left, const Value& right, TokenKind op, uint32_t line) {
    if (left.isString() && right.isString()) {
        return satisfies(orderOf(left.string(), right.string()), 0, op);
    }
    if (const Number a = left.number(), b = right.number(); a && b) {
        return areIntegers(a, b) ? satisfies(a.integer(), b.integer(), op)
                                 : satisfies(a.asFloat(), b.asFloat(), op);
    }
    failRuntime(line, "ordered comparisons require matching numbers or strings");
}

} // namespace korvel::lua
