#include "korvellua/runtime/value_list.h"

namespace korvel::lua {

// A list in a window never grows: a frame's slots are as many as its function has.
void ValueList::grow(uint32_t size) {
    kv::detail::expect(!inWindow);
    capacity = std::max(size, 2 * capacity);
    Value* const heapValues = kv::allocateArray<Value>(capacity);
    for (uint32_t i = 0; i < count; ++i) {
        new (heapValues + i) Value(std::move(values[i]));
    }
    release();
    values = heapValues;
    notOwn = true;
}

// A value may be moved as its bytes. Values on the heap already stay there.
void ValueList::makeRoom(uint32_t size, ValueStack& stack) {
    if (notOwn) {
        grow(size);
        return;
    }
    Value* const window = stack.take(size);
    __builtin_memcpy(static_cast<void*>(window), static_cast<const void*>(values), count * sizeof(Value));
    values = window;
    capacity = size;
    notOwn = true;
    inWindow = true;
}

void ValueList::releaseStorage() {
    if (!inWindow) {
        kv::free(values);
    } else {
        ValueStack::giveBack(values + capacity);
    }
}

} // namespace korvel::lua
