// Interpreters ask mostly for small blocks with short lives. These come from pages that each hold one size,
// so a block needs no header, and taking or returning one is a step on a list. All else goes to the C
// library. Long runs of memory are asked for in huge pages, since faulting in small ones can take a third of
// the time of a script that fills an array.
#include "host/linux/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

constexpr size_t kGrain = 16;
constexpr size_t kLargestPooled = 256;
constexpr size_t kPageSize = 16 << 10;
constexpr size_t kPoolSize = 1 << 30;
constexpr size_t kHugePageSize = 2 << 20;
constexpr size_t kHeaderRoom = 64;
constexpr int kMostKeptFree = 16 << 20;

struct FreeBlock {
    FreeBlock* next;
};

char* gPool;
size_t gPoolUsed;
uint8_t gGrainsByPage[kPoolSize / kPageSize];
FreeBlock* gFreeByGrains[kLargestPooled / kGrain + 1];

// The size of a block of the pool, in grains; zero for any other.
size_t grainsOf(void* block) {
    const size_t offset = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(gPool);
    return offset < gPoolUsed ? gGrainsByPage[offset / kPageSize] : 0;
}

void addFree(void* block, size_t grains) {
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = gFreeByGrains[grains];
    gFreeByGrains[grains] = freed;
}

void startHeap() {
    constexpr int kAddressSpaceOnly = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    gPool = static_cast<char*>(mmap(nullptr, kPoolSize, PROT_READ | PROT_WRITE, kAddressSpaceOnly, -1, 0));
    madvise(gPool, kPoolSize, MADV_HUGEPAGE);

    // Else each longer copy of a growing string would be returned to the kernel and faulted in anew.
    mallopt(M_MMAP_THRESHOLD, kHugePageSize);
    mallopt(M_TRIM_THRESHOLD, kMostKeptFree);
}

char* takePage(size_t grains) {
    if (!gPool) {
        startHeap();
    }
    if (gPool == MAP_FAILED || gPoolUsed == kPoolSize) {
        return nullptr;
    }
    char* page = gPool + gPoolUsed;
    gGrainsByPage[gPoolUsed / kPageSize] = static_cast<uint8_t>(grains);
    gPoolUsed += kPageSize;
    return page;
}

[[gnu::noinline]] void* allocateFromNewPage(size_t grains) {
    const size_t size = grains * kGrain;
    char* page = takePage(grains);
    if (!page) {
        return std::malloc(size);
    }
    for (size_t index = kPageSize / size - 1; index > 0; --index) {
        addFree(page + index * size, grains);
    }
    return page;
}

// A large block is a mapping of its own. It is made to fill whole huge pages, together with its header.
[[gnu::noinline]] void* reallocateOutsidePool(void* block, size_t size) {
    if (size < kHugePageSize) {
        return std::realloc(block, std::max<size_t>(size, 1));
    }
    const size_t mapping = (size + kHeaderRoom + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    char* moved = static_cast<char*>(std::realloc(block, mapping - kHeaderRoom));
    if (moved) {
        madvise(moved - reinterpret_cast<uintptr_t>(moved) % getpagesize(), mapping, MADV_HUGEPAGE);
    }
    return moved;
}

} // namespace

void* allocate(uint32_t size) {
    if (size == 0 || size > kLargestPooled) {
        return reallocateOutsidePool(nullptr, size);
    }
    const size_t grains = (size + kGrain - 1) / kGrain;
    FreeBlock* block = gFreeByGrains[grains];
    if (!block) {
        return allocateFromNewPage(grains);
    }
    gFreeByGrains[grains] = block->next;
    return block;
}

void release(void* block) {
    if (const size_t grains = grainsOf(block)) {
        addFree(block, grains);
    } else {
        std::free(block);
    }
}

void* reallocate(void* block, uint32_t size) {
    if (!block) {
        return allocate(size);
    }
    const size_t capacity = grainsOf(block) * kGrain;
    if (capacity == 0) {
        return reallocateOutsidePool(block, size);
    }
    if (size <= capacity) {
        return block;
    }
    void* moved = allocate(size);
    if (moved) {
        std::memcpy(moved, block, capacity);
        release(block);
    }
    return moved;
}

} // namespace host
