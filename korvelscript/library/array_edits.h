// Adding and removing an element anywhere in an array. Scripts use the front of an array as a queue, so the
// other elements shift as plain bytes. That is sound because no Variable knows its own address.
#pragma once

#include "korvelscript/runtime/value_errors.h"
#include "korvelscript/runtime/variable.h"

#include <new>
#include <utility>

// The elements at `to` must need no destruction, and those left behind at `from` must get none.
inline void relocateElements(Variable* to, const Variable* from, size_t count) {
    __builtin_memmove(static_cast<void*>(to), from, count * sizeof(Variable));
}

inline void insertElement(Array& array, size_t offset, Variable value) {
    requireArraySize(array.size() + 1);
    const size_t following = array.size() - offset;
    array.emplace_back();
    Variable* const place = &array[offset];
    relocateElements(place + 1, place, following);
    new (place) Variable(std::move(value));
}

inline Variable takeElement(Array& array, size_t offset) {
    Variable* const place = &array[offset];
    Variable taken = std::move(*place);
    relocateElements(place, place + 1, array.size() - offset - 1);
    new (&array.back()) Variable();
    array.pop_back();
    return taken;
}
