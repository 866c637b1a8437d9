/*
 * These are the slower paths of a shared, counted string: allocating, unsharing, growing and
 * hashing. A writer first asks ownsRoomFor(), and when the buffer is null, shared or too small it
 * swaps in a copy from grownBy(). Writes finish in setSize(), which restores the terminator and
 * drops the cached hash; mutableData() drops the hash itself, as its caller writes later.
 */
#include "runtime/support/string.h"

#include "runtime/platform/memory.h"

#include <algorithm>

namespace kv {

namespace {

constexpr size_t kLongestString = INT32_MAX;
constexpr size_t kSmallestGrowth = 15;

// Hosts hand out memory in multiples of eight bytes, so a buffer takes what is left of its block as room.
constexpr size_t kBlockGrain = 8;

size_t checkedSum(size_t size, size_t extra) {
    // Subtracting keeps the test from wrapping, provided `size` is itself within the limit.
    if (extra > kLongestString - size) {
        abort();
    }
    return size + extra;
}

} // namespace

// The table holds one reference to each of its buffers, so they are never freed or written.
struct string::SingleBytes {
    struct Entry {
        Buffer buffer;
        char bytes[2];
    };

    constexpr SingleBytes() {
        for (int byte = 0; Entry & entry : entries) {
            entry = {{{1}, 1, 1, 0}, {static_cast<char>(byte++), '\0'}};
        }
    }

    Entry entries[256] = {};
};

constinit string::SingleBytes string::singleBytes_;

string::Buffer* string::makeBuffer(string_view text) {
    if (text.size() > 1) {
        return allocateBuffer(text, text.size());
    }
    Buffer* shared =
        text.empty() ? nullptr : &singleBytes_.entries[static_cast<uint8_t>(text.front())].buffer;
    detail::retain(shared);
    return shared;
}

string::Buffer* string::allocateBuffer(string_view text, size_t capacity) {
    // With a 16-byte header, a capacity of 20 needs 37 bytes, which round up to 40 and leave 23
    // usable.
    const size_t block =
        (checkedSum(sizeof(Buffer) + 1, capacity) + kBlockGrain - 1) / kBlockGrain * kBlockGrain;
    auto* buffer = static_cast<Buffer*>(allocateObject(block));
    buffer->references = 1;
    buffer->capacity = static_cast<uint32_t>(block - sizeof(Buffer) - 1);
    copyBytes(buffer->bytes(), text.data(), text.size());
    buffer->setSize(text.size());
    return buffer;
}

void string::dispose(detail::Counted* block) noexcept {
    free(block);
}

string::string(size_t count, char byte) {
    if (count == 1) {
        buffer_ = makeBuffer({&byte, 1});
    } else {
        append(count, byte);
    }
}

// Only a string that outgrew a buffer of its own doubles: one that merely stops sharing may never grow again.
string string::grownBy(size_t extra) const {
    // A sole owner with capacity 23 and size 20 that needs 10 more asks for max(30, 46, 15) = 46.
    const size_t doubled = buffer_ && !isShared() ? std::min(capacity(), kLongestString / 4) * 2 : 0;
    return string(allocateBuffer(view(), std::max({checkedSum(size(), extra), doubled, kSmallestGrowth})));
}

// A result of 0 reads as not yet computed, so such a string is hashed again on each call.
uint32_t string::computeHash() const {
    const uint32_t result = kv::hash<string>()(view());
    if (buffer_) {
        buffer_->hash = result;
    }
    return result;
}

char* string::mutableData() {
    // Zero extra bytes tests only for an unshared buffer, so a string without one gets one here.
    if (!ownsRoomFor(0)) {
        *this = grownBy(0);
    }
    buffer_->hash = 0;
    return buffer_->bytes();
}

char* string::extendTo(size_t size) {
    if (!ownsRoomFor(size - this->size())) {
        *this = grownBy(size - this->size());
    }
    buffer_->setSize(size);
    return buffer_->bytes();
}

void string::reserve(size_t capacity) {
    if (capacity > size() && !ownsRoomFor(capacity - size())) {
        *this = grownBy(capacity - size());
    }
}

void string::resize(size_t newSize, char fill) {
    // Equal sizes change nothing here, so clearing a string with no buffer never reaches
    // isShared(), which would dereference null.
    if (newSize >= size()) {
        append(newSize - size(), fill);
    } else if (isShared()) {
        *this = substr(0, newSize);
    } else {
        buffer_->setSize(newSize);
    }
}

string& string::appendInGeneral(string_view text) {
    if (text.empty()) {
        return *this;
    }
    string outgrown; // `text` may point into it
    if (!ownsRoomFor(text.size())) {
        outgrown = std::exchange(*this, grownBy(text.size()));
    }
    // When the buffer was kept, a `text` inside it ends by the write point, so the ranges cannot
    // overlap.
    __builtin_memcpy(buffer_->bytes() + buffer_->size, text.data(), text.size());
    buffer_->setSize(buffer_->size + text.size());
    return *this;
}

string& string::append(size_t count, char byte) {
    if (count > 0) {
        // A positive count asks for more than size(), so reserve() leaves an unshared buffer even
        // where there was none.
        reserve(checkedSum(size(), count));
        __builtin_memset(buffer_->bytes() + buffer_->size, byte, count);
        buffer_->setSize(buffer_->size + count);
    }
    return *this;
}

string concat(std::initializer_list<string_view> pieces) {
    // Measuring first lets the appends below fit without growing the buffer again.
    size_t size = 0;
    for (string_view piece : pieces) {
        size = checkedSum(size, piece.size());
    }
    string result;
    result.reserve(size);
    for (string_view piece : pieces) {
        result.append(piece);
    }
    return result;
}

} // namespace kv
