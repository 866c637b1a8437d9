// Memory, all of which is the host's. `malloc` and its kin add nothing to the host's functions and may
// fail; an object allocation cannot, because the machine halts instead.
#pragma once

#include "runtime/platform/target.h"

namespace kv {

void* malloc(size_t size);
void free(void* block);
void* realloc(void* block, size_t size);

// Never null; release with `free`.
[[gnu::returns_nonnull, gnu::malloc]] void* allocateObject(size_t size);

// Room for `count` objects. A product too large to ask for halts, as an exhausted heap does.
template <class T>
T* allocateArray(size_t count) {
    if (count > UINT32_MAX / sizeof(T)) {
        abort();
    }
    return static_cast<T*>(allocateObject(count * sizeof(T)));
}

} // namespace kv
