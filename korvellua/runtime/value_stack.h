// Room for the slots of call frames too many for the room that a frame keeps in itself. A frame takes a
// window once its arguments are in, when every frame made after it has ended, and gives it back when it
// ends; so windows come and go in the order of the C++ stack, and a call of many locals allocates nothing.
// The windows lie in blocks that never move: a window that does not fit in what is left of one starts the
// next.
#pragma once

#include "korvellua/runtime/value.h"
#include "runtime/support/vector.h"

namespace korvel::lua {

class ValueStack {
public:
    ValueStack() = default;
    ValueStack(const ValueStack&) = delete;
    ~ValueStack();

    // Room for `size` values, uninitialised, until it is given back with its end.
    Value* take(uint32_t size);
    static void giveBack(Value* windowEnd);

private:
    struct Block {
        Value* begin;
        Value* end;
    };
    struct Saved;

    static Block allocateBlock(size_t values);
    void startBlock(size_t size);

    // A stack that has had no window yet stands before the first block, which the first window makes.
    kv::vector<Block> blocks; // those after `current` are empty, and kept for the next windows
    uint32_t current = 0;
    Value* top = nullptr;
    Value* limit = nullptr;
};

} // namespace korvel::lua
