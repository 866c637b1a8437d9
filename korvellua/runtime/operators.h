// The operators on values, and the errors that they raise. None converts between strings and numbers, except
// that `..` takes the text of anything.
#pragma once

#include "korvellua/frontend/token.h"
#include "korvellua/runtime/errors.h"
#include "korvellua/runtime/table.h"
#include "korvellua/runtime/value_list.h"

namespace korvel::lua {

[[noreturn, gnu::cold]] void failArithmetic(TokenKind op, Number left, Number right, uint32_t line);

[[gnu::always_inline]] inline Number applyArithmetic(Number left, Number right, TokenKind op, uint32_t line) {
    if (left && right) [[likely]] {
        if (op == TokenKind::Plus) {
            return addNumbers(left, right);
        }
        if (op == TokenKind::Minus) {
            return subtractNumbers(left, right);
        }
        if (op == TokenKind::Star) {
            return multiplyNumbers(left, right);
        }
        if (!isZero(right)) [[likely]] {
            return op == TokenKind::Percent ? moduloNumbers(left, right) : divideNumbers(left, right);
        }
    }
    failArithmetic(op, left, right, line);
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

bool valuesEqual(const Value& left, const Value& right);

// For the four ordering operators.
bool compareValues(const Value& left, const Value& right, TokenKind op, uint32_t line);

[[gnu::always_inline]] inline bool applyComparison(const Value& left, const Value& right, TokenKind op,
                                                   uint32_t line) {
    if (left.isInteger() && right.isInteger()) {
        return satisfies(left.integer(), right.integer(), op);
    }
    if (op == TokenKind::Equal || op == TokenKind::NotEqual) {
        return valuesEqual(left, right) == (op == TokenKind::Equal);
    }
    return compareValues(left, right, op, line);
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

// Appends the value's text, unless that would make too large a string.
void appendText(kv::string& text, const Value& value, uint32_t line);
void appendText(kv::string& text, kv::string_view more, uint32_t line);

// The operands of `a .. b .. c`, gathered so that the result is made in one piece. It grows out of the first
// operand, in place if nothing else holds that string any more.
class Concatenation {
public:
    explicit Concatenation(uint32_t line) : line(line) {}

    void add(Value operand);
    kv::string join();

private:
    static constexpr uint32_t kInlineOperands = 6;

    SmallValueStore<kInlineOperands> operands; // strings and integers
    uint64_t length = 0;
    const uint32_t line;
};

} // namespace korvel::lua
