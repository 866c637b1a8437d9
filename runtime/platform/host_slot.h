// Reading a slot of the interface block, for the wrappers in this folder. It is inline because every
// allocation passes through it.
#pragma once

#include "runtime/platform/target.h"

// Whether a valid block is present and reaches past the slot at `offset`.
inline bool kv_program_api_field_ready(uint32_t offset) {
    constexpr uint32_t kHeaderSize = offsetof(kv_program_api, unusedHead);
    const kv_program_api& block = kv_program_api_block;
    return block.magic == kv_program_api::kMagic && block.version != 0 && block.size >= kHeaderSize &&
           offset <= block.size - sizeof(uint32_t);
}

namespace kv::detail {

// The host function in `slot`, a field of the block; null when the host does not offer it.
template <class Function>
Function hostFunction(const uint32_t& slot) {
    const auto offset =
        reinterpret_cast<uintptr_t>(&slot) - reinterpret_cast<uintptr_t>(&kv_program_api_block);
    const bool ready = kv_program_api_field_ready(static_cast<uint32_t>(offset));
    return ready ? reinterpret_cast<Function>(uintptr_t{slot}) : nullptr;
}

} // namespace kv::detail
