/*
 * Forwards each call to the C library's own heap.
 */
#include "host/linux/heap.h"

#include <algorithm>
#include <cstdlib>

namespace host {

void* allocate(uint32_t size) {
    return std::malloc(size);
}

void release(void* block) {
    std::free(block);
}

void* reallocate(void* block, uint32_t size) {
    // A size of zero could free the block and return null, which looks like a failure.
    return std::realloc(block, std::max(size, 1U));
}

} // namespace host
