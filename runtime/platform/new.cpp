// Sends every `new` and `delete` of a program to the host's memory.
#include "runtime/platform/memory.h"

#include <new>

void* operator new(size_t size) {
    return kv::allocateObject(size);
}

void* operator new[](size_t size) {
    return kv::allocateObject(size);
}

void operator delete(void* block) noexcept {
    kv::free(block);
}

void operator delete[](void* block) noexcept {
    kv::free(block);
}

void operator delete(void* block, size_t) noexcept {
    kv::free(block);
}

void operator delete[](void* block, size_t) noexcept {
    kv::free(block);
}
