#include "runtime/platform/memory.h"

#include "runtime/platform/host_slot.h"

#include <utility>

namespace kv {

void* malloc(size_t size) {
    const auto allocate = detail::hostFunction<kv_program_api::Alloc>(kv_program_api_block.alloc);
    return allocate && std::in_range<uint32_t>(size) ? allocate(static_cast<uint32_t>(size)) : nullptr;
}

void free(void* block) {
    if (const auto release = detail::hostFunction<kv_program_api::Free>(kv_program_api_block.free)) {
        release(block);
    }
}

void* realloc(void* block, size_t size) {
    const auto resize = detail::hostFunction<kv_program_api::Realloc>(kv_program_api_block.realloc);
    return resize && std::in_range<uint32_t>(size) ? resize(block, static_cast<uint32_t>(size)) : nullptr;
}

void* allocateObject(size_t size) {
    void* block = malloc(size == 0 ? 1 : size);
    if (!block) {
        abort();
    }
    return block;
}

} // namespace kv
