#include "korvellua/runtime/concatenation.h"

#include "runtime/numbers/number_text.h"

namespace korvel::lua {

// The operands hang to the right: the left of each link, and the right of the last.
Concatenation::Concatenation(const BinaryExpr& concatenation, Environment* env) {
    const BinaryExpr* link = &concatenation;
    for (; isConcatenation(*link->right); link = &as<BinaryExpr>(*link->right)) {
        add(*link->left, env);
    }
    add(*link->left, env);
    add(*link->right, env);
    requireStringFits(concatenation.line, length);
}

void Concatenation::add(const Expr& expression, Environment* env) {
    Value& operand = operands.pushMade([&] { return evaluateExpression(expression, env); });
    if (!operand.isString() && !operand.isInteger()) {
        operand = operand.toString();
    }
    length += operand.isString() ? operand.string().size() : kv::decimalLength(operand.integer());
}

// A first operand that is a string becomes the start of the result, so the rest follow it.
kv::string Concatenation::join() {
    const bool startsWithString = operands[0].isString();
    kv::string text = startsWithString ? operands[0].takeString() : kv::string();
    text.reserve(static_cast<size_t>(length));
    for (const Value* operand = operands.begin() + startsWithString; operand != operands.end(); ++operand) {
        text.append(operand->isString() ? operand->string().view()
                                        : kv::DecimalText(operand->integer()).view());
    }
    return text;
}

} // namespace korvel::lua
