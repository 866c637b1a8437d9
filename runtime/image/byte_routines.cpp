// The C routines that compiled code and the compiler's libraries call by themselves. Most calls are for a few
// bytes, where the processor's string instructions cost more to start than a loop takes to finish.
#include <cstddef>
#include <cstdint>

namespace {

using Byte = unsigned char;
using Word [[gnu::may_alias, gnu::aligned(1)]] = uint32_t;

constexpr size_t kStringInstructionBytes = 128;

Word& wordAt(Byte* place) {
    return *reinterpret_cast<Word*>(place);
}

uint32_t wordAt(const Byte* place) {
    return *reinterpret_cast<const Word*>(place);
}

// Goes from the lowest address up, which also suits overlapping blocks when `to` lies below
// `from`; memmove depends on this order. For 131 bytes the string instruction moves 32 words and
// the loops take the last 3 bytes.
void copyUpwards(Byte* to, const Byte* from, size_t size) {
    if (size >= kStringInstructionBytes) {
        size_t words = size / sizeof(Word);
        // The instruction advances both pointers past what it copied, so the loops below start
        // again at offset 0 with just the remainder.
        asm volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
        size %= sizeof(Word);
    }
    size_t done = 0;
    for (; size - done >= sizeof(Word); done += sizeof(Word)) {
        wordAt(to + done) = wordAt(from + done);
    }
    for (; done < size; ++done) {
        to[done] = from[done];
    }
}

// From the highest address down, for a `to` that overlaps the end of `from`: each word is read
// before a store can reach it. Seven bytes go as the word at offset 3, then bytes 2, 1 and 0.
void copyDownwards(Byte* to, const Byte* from, size_t size) {
    while (size >= sizeof(Word)) {
        size -= sizeof(Word);
        wordAt(to + size) = wordAt(from + size);
    }
    while (size-- > 0) {
        to[size] = from[size];
    }
}

} // namespace

extern "C" {

void* memcpy(void* to, const void* from, size_t size) {
    copyUpwards(static_cast<Byte*>(to), static_cast<const Byte*>(from), size);
    return to;
}

void* memmove(void* to, const void* from, size_t size) {
    // The unsigned difference wraps to a huge number when `to` is below `from`, so one test covers
    // both cases where copying upwards is right. With `to` 4 above `from` and 16 bytes, 4 < 16 and
    // the copy runs downwards.
    if (reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from) >= size) {
        return memcpy(to, from, size);
    }
    copyDownwards(static_cast<Byte*>(to), static_cast<const Byte*>(from), size);
    return to;
}

void* memset(void* block, int value, size_t size) {
    auto* to = static_cast<Byte*>(block);
    // Just the low byte of `value` counts: 0x1AB gives 0xABABABAB.
    const uint32_t pattern = static_cast<Byte>(value) * 0x01010101u;
    if (size >= kStringInstructionBytes) {
        size_t words = size / sizeof(Word);
        asm volatile("rep stosl" : "+D"(to), "+c"(words) : "a"(pattern) : "memory");
        size %= sizeof(Word);
    }
    while (size >= sizeof(Word)) {
        size -= sizeof(Word);
        wordAt(to + size) = pattern;
    }
    while (size-- > 0) {
        to[size] = static_cast<Byte>(value);
    }
    // `to` may have been advanced by the string instruction, so the original pointer is returned.
    return block;
}

int memcmp(const void* leftBlock, const void* rightBlock, size_t size) {
    const auto* left = static_cast<const Byte*>(leftBlock);
    const auto* right = static_cast<const Byte*>(rightBlock);
    size_t same = 0;
    while (size - same >= sizeof(Word) && wordAt(left + same) == wordAt(right + same)) {
        same += sizeof(Word);
    }
    // Unequal words are searched again byte by byte, since the first differing byte decides the
    // order and a little-endian word holds it lowest.
    while (same < size && left[same] == right[same]) {
        ++same;
    }
    return same == size ? 0 : left[same] - right[same];
}

void* memchr(const void* block, int value, size_t size) {
    for (const auto* byte = static_cast<const Byte*>(block); size > 0; --size, ++byte) {
        if (*byte == static_cast<Byte>(value)) {
            return const_cast<Byte*>(byte);
        }
    }
    return nullptr;
}

size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

int strcmp(const char* left, const char* right) {
    // If `right` ends first, its NUL differs from the byte in `left`, so neither text is read past
    // its end.
    while (*left != '\0' && *left == *right) {
        ++left;
        ++right;
    }
    return static_cast<Byte>(*left) - static_cast<Byte>(*right);
}

} // extern "C"
