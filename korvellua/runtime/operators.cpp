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

} // namespace

void failArithmetic(TokenKind op, Number left, Number right, uint32_t line) {
    if (!left || !right) {
        failRuntime(line, "operator '", spellingOf(op), "' expects numbers");
    }
    failRuntime(line, op == TokenKind::Slash ? "division by zero" : "modulo by zero");
}

bool compareValues(const Value& left, const Value& right, TokenKind op, uint32_t line) {
    if (const Number a = left.number(), b = right.number(); a && b) {
        return areIntegers(a, b) ? satisfies(a.integer(), b.integer(), op)
                                 : satisfies(a.asFloat(), b.asFloat(), op);
    }
    if (!left.isString() || !right.isString()) {
        failRuntime(line, "ordered comparisons require matching numbers or strings");
    }
    return satisfies(left.string().compare(right.string()), 0, op);
}

} // namespace korvel::lua
