// What strings and shared pointers have in common: each is one pointer, possibly null, to a block that
// starts with a reference count. A variant can therefore copy any of them without asking which it holds.
#pragma once

#include <cstdint>

namespace kv::detail {

struct Counted {
    uint32_t references;
};

// `T::dispose` frees a block whose last reference has gone.
template <class T>
concept CountedHandle = requires(Counted* block) {
    T::dispose(block);
};

[[gnu::always_inline]] inline void retain(Counted* block) noexcept {
    if (block) {
        ++block->references;
    }
}

// True when that was the last reference.
[[gnu::always_inline]] inline bool drop(Counted* block) noexcept {
    return block && --block->references == 0;
}

} // namespace kv::detail
