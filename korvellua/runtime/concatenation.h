// `a .. b .. c` as a whole. The operands are gathered first, so that the result is made in one piece. It
// grows out of the first operand, in place if nothing else holds that string any more.
#pragma once

#include "korvellua/runtime/evaluator.h"

namespace korvel::lua {

class Concatenation {
public:
    // Evaluates the operands, and fails if the result would be too large.
    Concatenation(const BinaryExpr& concatenation, Environment* env);

    kv::string join();

    // The same, but where the first operand has no room for the result and `spare`, a later operand, is a
    // string that nothing else holds and that has, the result is made in its buffer instead.
    kv::string join(Value& spare);

    // The operands, in the order that an expression lists them, that is as strings and integers.
    Value* begin() const { return operands.begin(); }
    Value* end() const { return operands.end(); }

private:
    static constexpr uint32_t kInlineOperands = 6;

    [[gnu::noinline]] kv::string joinAround(Value& roomy);

    // Strings and integers are kept as they are, and anything else as its text.
    [[gnu::always_inline]] inline void add(const Expr& expression, Environment* env);

    SmallValueStore<kInlineOperands> operands; // strings and integers
    uint64_t length = 0;
};

} // namespace korvel::lua
