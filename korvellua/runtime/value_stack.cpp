#include "korvellua/runtime/value_stack.h"

namespace korvel::lua {
namespace {

constexpr size_t kFirstBlockValues = 256;

} // namespace

// Where the stack stood before a window, kept in the values just after the window's end.
struct ValueStack::Saved {
    ValueStack* stack;
    Value* top;
    Value* limit;
    uint32_t block;
};

ValueStack::Block ValueStack::allocateBlock(size_t values) {
    Value* const begin = kv::allocateArray<Value>(values);
    return {begin, begin + values};
}

ValueStack::~ValueStack() {
    for (const Block& block : blocks) {
        kv::free(block.begin);
    }
}

Value* ValueStack::take(uint32_t size) {
    // The first window makes the first block, and the stack then rests at its start, so that a window taken
    // and given back again and again from the outermost frame finds its room at once.
    if (!top) [[unlikely]] {
        startBlock(0);
    }
    const Saved saved{this, top, limit, current};
    constexpr size_t kSavedValues = (sizeof(Saved) + sizeof(Value) - 1) / sizeof(Value);
    const size_t needed = size + kSavedValues;
    if (static_cast<size_t>(limit - top) < needed) {
        startBlock(needed);
    }
    Value* const window = top;
    top += needed;
    new (window + size) Saved(saved);
    return window;
}

void ValueStack::giveBack(Value* windowEnd) {
    const Saved saved = *reinterpret_cast<const Saved*>(windowEnd);
    ValueStack& stack = *saved.stack;
    stack.top = saved.top;
    stack.limit = saved.limit;
    stack.current = saved.block;
}

void ValueStack::startBlock(size_t size) {
    const uint32_t next = top ? current + 1 : 0;
    const size_t previous = top ? blocks[current].end - blocks[current].begin : kFirstBlockValues / 2;
    const size_t values = std::max(size, 2 * previous);
    if (next == blocks.size()) {
        blocks.push_back(allocateBlock(values));
    } else if (static_cast<size_t>(blocks[next].end - blocks[next].begin) < size) {
        kv::free(blocks[next].begin);
        blocks[next] = allocateBlock(values);
    }
    current = next;
    top = blocks[next].begin;
    limit = blocks[next].end;
}

} // namespace korvel::lua
