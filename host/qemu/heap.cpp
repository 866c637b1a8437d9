// The stub's allocator: free lists by power of two, and a tag at both ends of each block so that free
// neighbours merge. It gives a program no more than is promised: blocks are aligned to 4 bytes only, are
// dirty when handed out and when taken back, and always move when reallocated.
#include "host/qemu/stub.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace host::qemu {
namespace {

using Tag = uint32_t; // A block's size, which is a multiple of kGrain, with kInUse.

constexpr Tag kInUse = 1;
constexpr uint32_t kGrain = 8;
constexpr uint32_t kOverhead = 2 * sizeof(Tag);
constexpr uint32_t kMostBytesSoiled = 4096; // Soiling all of a huge block would only make the tests slow.

struct Block {
    Tag tag;
    Block* next; // The links of a free block lie where the payload was.
    Block* previous;

    uint32_t size() const { return tag & ~kInUse; }
    uint32_t capacity() const { return size() - kOverhead; }
    void* payload() { return &next; }
    Tag& endTag() { return *at<Tag>(addressOf(this) + size() - sizeof(Tag)); }
    Tag tagBefore() const { return *at<Tag>(addressOf(this) - sizeof(Tag)); }
    Block* following() { return at<Block>(addressOf(this) + size()); }

    void setTags(Tag value) {
        tag = value;
        endTag() = value;
    }
};

constexpr uint32_t kSmallestBlock = sizeof(Block) + sizeof(Tag);

Block* gFreeLists[32];

Block** listFor(uint32_t size) {
    return &gFreeLists[std::bit_width(size) - 1];
}

void addFree(Block* block, uint32_t size) {
    block->setTags(size);
    Block*& head = *listFor(size);
    block->previous = nullptr;
    block->next = head;
    if (head) {
        head->previous = block;
    }
    head = block;
}

void removeFree(Block* block) {
    (block->previous ? block->previous->next : *listFor(block->size())) = block->next;
    if (block->next) {
        block->next->previous = block->previous;
    }
}

Block* findFree(uint32_t size) {
    for (Block** list = listFor(size); list != std::end(gFreeLists); ++list) {
        if (*list && (*list)->size() >= size) {
            return *list;
        }
    }
    return nullptr;
}

void soil(Block* block) {
    __builtin_memset(block->payload(), kDirt, std::min(block->capacity(), kMostBytesSoiled));
}

Block* blockOf(void* payload) {
    Block* block = at<Block>(addressOf(payload) - sizeof(Tag));
    if (!kHeap.contains(addressOf(block)) || !(block->tag & kInUse) ||
        block->size() > kHeap.end - addressOf(block) || block->endTag() != block->tag) {
        fail("a block was overrun, freed twice or never allocated", addressOf(payload));
    }
    return block;
}

} // namespace

// A tag in use at either end keeps merging inside the heap.
void startHeap() {
    *at<Tag>(kHeap.begin + kGrain - sizeof(Tag)) = kInUse;
    *at<Tag>(kHeap.end - kGrain) = kInUse;
    addFree(at<Block>(kHeap.begin + kGrain), kHeap.size() - 2 * kGrain);
}

void* allocate(uint32_t size) {
    if (size > kHeap.size()) {
        return nullptr;
    }
    uint32_t needed = std::max(kSmallestBlock, (size + kOverhead + kGrain - 1) / kGrain * kGrain);
    Block* block = findFree(needed);
    if (!block) {
        return nullptr;
    }
    removeFree(block);
    if (block->size() - needed >= kSmallestBlock) {
        addFree(at<Block>(addressOf(block) + needed), block->size() - needed);
    } else {
        needed = block->size();
    }
    block->setTags(needed | kInUse);
    soil(block);
    return block->payload();
}

void release(void* payload) {
    if (!payload) {
        return;
    }
    Block* block = blockOf(payload);
    soil(block);
    uint32_t size = block->size();
    block->setTags(size);
    if (Block* after = block->following(); !(after->tag & kInUse)) {
        removeFree(after);
        size += after->size();
    }
    if (const Tag before = block->tagBefore(); !(before & kInUse)) {
        block = at<Block>(addressOf(block) - before);
        removeFree(block);
        size += before;
    }
    addFree(block, size);
}

void* reallocate(void* payload, uint32_t size) {
    void* moved = allocate(size);
    if (moved && payload) {
        __builtin_memcpy(moved, payload, std::min(size, blockOf(payload)->capacity()));
        release(payload);
    }
    return moved;
}

} // namespace host::qemu
