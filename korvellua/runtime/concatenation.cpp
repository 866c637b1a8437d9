#include "korvellua/runtime/concatenation.h"

#include "korvellua/frontend/tree_walk.h"
#include "runtime/numbers/number_text.h"

namespace korvel::lua {

Concatenation::Concatenation(const BinaryExpr& concatenation, Environment* env) {
    forEachConcatenated(concatenation, [&](const ExprPtr& expression) {
        Value& operand = operands.pushMade([&] { return evaluateExpression(*expression, env); });
        if (!operand.isString() && !operand.isInteger()) {
            operand = operand.toString();
        }
        length += operand.isString() ? operand.string().size() : kv::decimalLength(operand.integer());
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
