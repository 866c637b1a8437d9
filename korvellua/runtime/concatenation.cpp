#include "korvellua/runtime/concatenation.h"

#include "runtime/numbers/number_text.h"

namespace korvel::lua {
namespace {

[[gnu::always_inline]] inline size_t textLength(const Value& operand) {
    return operand.isString() ? operand.string().size() : kv::decimalLength(operand.integer());
}

// Writes the operand's text at `out`, and returns the end of it.
[[gnu::always_inline]] inline char* writeText(char* out, const Value& operand) {
    if (operand.isString()) {
        kv::string::copyBytes(out, operand.string().data(), operand.string().size());
        return out + operand.string().size();
    }
    const kv::DecimalText digits(operand.integer());
    kv::string::copyBytes(out, digits.view().data(), digits.view().size());
    return out + digits.view().size();
}

} // namespace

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
    length += textLength(operand);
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

kv::string Concatenation::join(Value& spare) {
    const auto total = static_cast<size_t>(length);
    const bool firstHasRoom = operands[0].isString() && operands[0].string().hasRoomFor(total);
    if (!firstHasRoom && spare.isString() && spare.string().hasRoomFor(total)) {
        return joinAround(spare);
    }
    return join();
}

// The operands before `spare` go in front of its bytes, which move up to make way for them.
kv::string Concatenation::joinAround(Value& spare) {
    kv::string text = spare.takeString();
    const size_t kept = text.size();
    char* const bytes = text.extendTo(static_cast<size_t>(length));
    size_t before = 0;
    for (const Value* operand = operands.begin(); operand != &spare; ++operand) {
        before += textLength(*operand);
    }
    if (before != 0) {
        __builtin_memmove(bytes + before, bytes, kept);
    }
    char* out = bytes;
    for (const Value *operand = operands.begin(), *end = operands.end(); operand != end; ++operand) {
        out = operand == &spare ? out + kept : writeText(out, *operand);
    }
    return text;
}

} // namespace korvel::lua
