// The operators on values, and the errors that they raise. None converts between strings and numbers.
#pragma once

#include "korvellua/frontend/syntax_tree.h"
#include "korvellua/frontend/token.h"
#include "korvellua/runtime/errors.h"
#include "korvellua/runtime/table.h"

#include <type_traits>

namespace korvel::lua {

[[noreturn, gnu::cold]] void failArithmetic(TokenKind op, Number left, Number right, uint32_t line);

template <TokenKind op>
[[gnu::always_inline]] inline Number applyArithmetic(Number left, Number right, uint32_t line) {
    constexpr bool kDivides = op == TokenKind::Slash || op == TokenKind::Percent;
    if ((!areIntegers(left, right) && (!left || !right)) || (kDivides && isZero(right))) {
        failArithmetic(op, left, right, line);
    }
    switch (op) {
    case TokenKind::Plus:
        return addNumbers(left, right);
    case TokenKind::Minus:
        return subtractNumbers(left, right);
    case TokenKind::Star:
        return multiplyNumbers(left, right);
    case TokenKind::Slash:
        return divideNumbers(left, right);
    default:
        return moduloNumbers(left, right);
    }
}

// Calls `choose` with a comparison operator as a constant, for the routine made for that operator.
template <typename Choose>
auto forComparisonOperator(TokenKind op, Choose choose) {
    switch (op) {
    case TokenKind::Equal:
        return choose(std::integral_constant<TokenKind, TokenKind::Equal>());
    case TokenKind::NotEqual:
        return choose(std::integral_constant<TokenKind, TokenKind::NotEqual>());
    case TokenKind::Less:
        return choose(std::integral_constant<TokenKind, TokenKind::Less>());
    case TokenKind::LessEqual:
        return choose(std::integral_constant<TokenKind, TokenKind::LessEqual>());
    case TokenKind::Greater:
        return choose(std::integral_constant<TokenKind, TokenKind::Greater>());
    default:
        return choose(std::integral_constant<TokenKind, TokenKind::GreaterEqual>());
    }
}

// Each ordering is a test of its own, since with a NaN none is the negation of another.
template <typename T>
[[gnu::always_inline]] inline bool satisfies(T left, T right, TokenKind op) {
    switch (op) {
    case TokenKind::Equal:
        return left == right;
    case TokenKind::NotEqual:
        return left != right;
    case TokenKind::Less:
        return left < right;
    case TokenKind::LessEqual:
        return left <= right;
    case TokenKind::Greater:
        return left > right;
    default:
        return left >= right;
    }
}

[[gnu::always_inline]] inline bool valuesEqual(const Value& left, const Value& right) {
    if (left.type() != right.type()) {
        return left.isNumber() && right.isNumber() &&
               kv::isNegligible(left.number().asFloat() - right.number().asFloat());
    }
    if (left.isFloat()) {
        return left.get<double>() == right.get<double>();
    }
    return left.isIdenticalTo(right) || (left.isString() && left.string() == right.string());
}

// For the four ordering operators.
bool compareValues(const Value& left, const Value& right, TokenKind op, uint32_t line);

template <TokenKind op>
[[gnu::always_inline]] inline bool applyComparison(const Value& left, const Value& right, uint32_t line) {
    if (left.isInteger() && right.isInteger()) [[likely]] {
        return satisfies(left.integer(), right.integer(), op);
    }
    if (op == TokenKind::Equal || op == TokenKind::NotEqual) {
        return valuesEqual(left, right) == (op == TokenKind::Equal);
    }
    if (left.isFloat() && right.isFloat()) {
        return satisfies(left.get<double>(), right.get<double>(), op);
    }
    return compareValues(left, right, op, line);
}

// A comparison with a string that is known to be one, and not empty. Two strings of one buffer are equal, and
// strings of other sizes or first bytes are not, so most equalities end there; so do most orderings at the
// first byte.
template <TokenKind op>
[[gnu::always_inline]] inline bool applyStringComparison(const Value& left, const Value& right,
                                                         uint32_t line) {
    const kv::string& constant = right.string();
    if (constant.empty()) {
        __builtin_unreachable(); // such a literal is left to the general comparison
    }
    if (op == TokenKind::Equal || op == TokenKind::NotEqual) {
        return (left.isString() && left.string() == constant) == (op == TokenKind::Equal);
    }
    if (left.isString() && !left.string().empty() && left.string().data()[0] != constant.data()[0]) {
        return satisfies(static_cast<unsigned char>(left.string().data()[0]),
                         static_cast<unsigned char>(constant.data()[0]), op);
    }
    return compareValues(left, right, op, line);
}

// A comparison whose operands take the forms given, in the order of evaluation.
template <TokenKind op, typename Left, typename Right>
[[gnu::always_inline]] inline bool compareOperands(const BinaryExpr& comparison, Environment* env) {
    Value leftTemporary;
    Value rightTemporary;
    const Value& left = Left::borrow(*comparison.left, env, leftTemporary);
    const Value& right = Right::borrow(*comparison.right, env, rightTemporary);
    if constexpr (requires { Right::kIsString; }) {
        return applyStringComparison<op>(left, right, comparison.line);
    } else {
        return applyComparison<op>(left, right, comparison.line);
    }
}

inline long long lengthOf(const Value& operand, uint32_t line) {
    if (operand.isTable()) {
        return tableSequenceLength(operand.table());
    }
    if (!operand.isString()) {
        failRuntime(line, "length operator expects a string or table");
    }
    return static_cast<long long>(operand.string().size());
}

inline TableKey requireTableKey(const Value& index, uint32_t line) {
    TableKey key;
    if (!tryMakeKeyFromValue(index, key)) {
        failRuntime(line, "table index must be a number, string, or boolean");
    }
    return key;
}

} // namespace korvel::lua
