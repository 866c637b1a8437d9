/*
 * Keeps a record of the blocks allocated during a run, filled by a hook in the sanitizer's
 * allocator, and a copy of the program's variables taken before the first run.
 * `startRecordingMemory` must come first. `findLeak` and `resetMemory` both reduce the record to
 * the blocks still allocated, so the second can follow the first or be called without it.
 */
#include "tests/fuzz/run_memory.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" uintptr_t program_data_begin[], program_data_end[]; // program.ld

// What a run leaves is released by `free`, however it was allocated.
extern "C" const char* __asan_default_options() {
    return "alloc_dealloc_mismatch=0";
}

namespace fuzzing {
namespace {

using Words = std::span<uintptr_t>;

// More than a run has time for. The record cannot grow, since it is written from within the allocator.
constexpr size_t kMostAllocations = 1 << 23;

void* gAllocations[kMostAllocations];
size_t gAllocationCount;
// Set per thread, so only allocations of the thread that called `startRecordingMemory` are
// recorded.
thread_local bool gRecording;

std::vector<uintptr_t> gFirstValues;

Words variables() {
    return {program_data_begin, program_data_end};
}

Words wordsOf(void* block) {
    return {static_cast<uintptr_t*>(block), __sanitizer_get_allocated_size(block) / sizeof(uintptr_t)};
}

void recordAllocation(const volatile void* block, size_t) {
    if (gRecording && gAllocationCount < kMostAllocations) {
        gAllocations[gAllocationCount++] = const_cast<void*>(block);
    }
}

// In the order of their addresses.
std::span<void*> blocksLeft() {
    gRecording = false;
    // The hook for `free` does nothing, so freed blocks are still in the record until they are
    // dropped here.
    void** end = std::remove_if(gAllocations, gAllocations + gAllocationCount,
                                [](void* block) { return !__sanitizer_get_ownership(block); });
    std::sort(gAllocations, end);
    // An address that was freed and handed out again is recorded twice, and `resetMemory` would
    // free it twice.
    gAllocationCount = std::unique(gAllocations, end) - gAllocations;
    return {gAllocations, gAllocationCount};
}

void markBlocksPointedTo(Words from, std::span<void*> blocks, std::vector<bool>& marks) {
    for (const uintptr_t word : from) {
        // The only candidate is the last block that starts at or before the word. A pointer into
        // the middle counts, and so does one just past the end: a block of 32 bytes at 0x1000 is
        // marked by 0x1000 to 0x1020.
        const auto after = std::upper_bound(blocks.begin(), blocks.end(), reinterpret_cast<void*>(word));
        if (after != blocks.begin() &&
            word - reinterpret_cast<uintptr_t>(after[-1]) <= __sanitizer_get_allocated_size(after[-1])) {
            marks[after - blocks.begin() - 1] = true;
        }
    }
}

// Not by memcpy, which the sanitizer would stop at the red zones between the variables.
void copyWords(Words from, volatile uintptr_t* to) {
    for (const uintptr_t word : from) {
        *to++ = word;
    }
}

} // namespace

void startRecordingMemory() {
    if (gFirstValues.empty()) {
        gFirstValues.resize(variables().size());
        copyWords(variables(), gFirstValues.data());
        __sanitizer_install_malloc_and_free_hooks(recordAllocation, [](const volatile void*) {});
    }
    gRecording = true;
}

void* findLeak() {
    const auto blocks = blocksLeft();
    if (blocks.empty()) {
        return nullptr;
    }
    std::vector<bool> marks(blocks.size());
    markBlocksPointedTo(variables(), blocks, marks);
    // Blocks count as pointing even if nothing points to them. If A points to B and nothing to A,
    // then A is the leak; if B also points back, both are marked and null is returned.
    for (void* block : blocks) {
        markBlocksPointedTo(wordsOf(block), blocks, marks);
    }
    const auto unmarked = std::find(marks.begin(), marks.end(), false);
    return unmarked == marks.end() ? nullptr : blocks[unmarked - marks.begin()];
}

void resetMemory() {
    for (void* block : blocksLeft()) {
        std::free(block);
    }
    gAllocationCount = 0;
    copyWords(gFirstValues, program_data_begin);
}

} // namespace fuzzing
