// The memory that the Linux host gives a program. The build links one of two versions: a fast one, or for the
// sanitizers the C library's, where they can watch every block.
#pragma once

#include <cstdint>

namespace host {

void* allocate(uint32_t size);
void release(void* block);
void* reallocate(void* block, uint32_t size);

} // namespace host
