#include "korvellua/runtime/concatenation.h"

#include "korvellua/frontend/tree_walk.h"

namespace korvel::lua {
namespace {

size_t decimalLength(long long integer) {
    const auto [magnitude, isNegative] = kv::detail::splitSign(integer);
    size_t length = isNegative ? 2 : 1;
    for (uint64_t power = 10; power <= magnitude; power *= 10) {
        ++length;
    }
    return length;
}

} // namespace

Concatenation::Concatenation(const BinaryExpr& concatenation, Environment* env) {
    forEachConcatenated(concatenation, [&](const ExprPtr& expression) {
        Value& operand = operands.pushMade([&] { return evaluateExpression(*expression, env); });
        if (!operand.isString() && !operand.isInteger()) {
            operand = operand.toString();
        }
        length += operand.isString() ? operand.string().size() : decimalLength(operand.integer());
    });
    requireStringFits(concatenation.line, length);
}

kv::string Concatenation::join() {
    kv::string text = operands[0].isString() ? operands[0].takeString() : kv::string();
    text.reserve(static_cast<size_t>(length));
    for (const Value& operand : operands) {
        text.append(operand.isString() ? operand.string().view() : kv::DecimalText(operand.integer()).view());
    }
    return text;
}

} // namespace korvel::lua
