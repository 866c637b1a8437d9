#include "korvellua/runtime/value_list.h"

namespace korvel::lua {

void ValueList::grow(uint32_t size) {
    capacity = std::max(size, 2 * capacity);
    Value* const heapValues = kv::allocateArray<Value>(capacity);
    for (uint32_t i = 0; i < count; ++i) {
        new (heapValues + i) Value(std::move(values[i]));
    }
    release();
    values = heapValues;
    onHeap = true;
}

} // namespace korvel::lua
