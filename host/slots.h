// Fills an interface block with a host's functions.
#pragma once

#include "runtime/platform/program_api.h"

#include <cstdint>

namespace host {

// The stub fills this by position, so a field that is moved or inserted here must move in its list
// too.
struct Services {
    kv_program_api::StatFile statFile;
    kv_program_api::WriteFile writeFile;
    kv_program_api::DeleteFile deleteFile;
    kv_program_api::WriteLine writeLine;
    kv_program_api::ReadLine readLine;
    kv_program_api::Alloc alloc;
    kv_program_api::Free free;
    kv_program_api::Realloc realloc;
};

// A slot is 32 bits wide even where pointers are wider, so a function must lie below 4 GiB for its
// slot to reach it.
template <typename Function>
uint32_t slotOf(Function* function) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
}

// Fields not assigned here keep what the caller left in them, so the stub soils the block before
// this call, not after.
inline void publish(kv_program_api& block, const Services& services) {
    block.magic = kv_program_api::kMagic;
    block.version = 1;
    block.size = sizeof block;
    block.stat_file = slotOf(services.statFile);
    block.write_file = slotOf(services.writeFile);
    block.delete_file = slotOf(services.deleteFile);
    block.write_line = slotOf(services.writeLine);
    block.read_line = slotOf(services.readLine);
    block.alloc = slotOf(services.alloc);
    block.free = slotOf(services.free);
    block.realloc = slotOf(services.realloc);
}

} // namespace host
