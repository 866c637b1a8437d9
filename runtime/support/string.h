// A byte string, always NUL-terminated. It is one pointer to a counted buffer that copies share until one
// of them is written, so there is no writable `operator[]`: reading must never cost a copy. The buffer
// remembers its hash, and strings of one byte share a built-in table and allocate nothing.
#pragma once

#include "runtime/support/counted.h"
#include "runtime/support/hash.h"
#include "runtime/support/string_view.h"

#include <initializer_list>
#include <utility>

namespace kv {

class string {
public:
    using relocatable = void; // see vector.h

    static constexpr size_t npos = string_view::npos;

    constexpr string() = default;
    string(const char* text) : string(string_view(text)) {}
    string(const char* bytes, size_t count) : string(string_view(bytes, count)) {}
    explicit string(string_view text) : buffer_(makeBuffer(text)) {}
    string(size_t count, char byte);

    string(const string& other) noexcept : buffer_(other.buffer_) { detail::retain(buffer_); }
    string(string&& other) noexcept : buffer_(std::exchange(other.buffer_, nullptr)) {}
    string& operator=(string other) noexcept {
        std::swap(buffer_, other.buffer_);
        return *this;
    }
    ~string() {
        if (detail::drop(buffer_)) {
            dispose(buffer_);
        }
    }

    const char* data() const { return buffer_ ? buffer_->bytes() : ""; }
    const char* c_str() const { return data(); }
    size_t size() const { return buffer_ ? buffer_->size : 0; }
    size_t capacity() const { return buffer_ ? buffer_->capacity : 0; }
    bool empty() const { return size() == 0; }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size(); }
    const char& operator[](size_t index) const { return view()[index]; }
    char front() const { return view().front(); }
    char back() const { return view().back(); }

    string_view view() const {
        return buffer_ ? string_view(buffer_->bytes(), buffer_->size) : string_view();
    }
    operator string_view() const { return view(); }

    string substr(size_t start, size_t count = npos) const { return string(view().substr(start, count)); }
    size_t find(char byte, size_t from = 0) const { return view().find(byte, from); }
    size_t find(string_view needle, size_t from = 0) const { return view().find(needle, from); }
    size_t rfind(char byte) const { return view().rfind(byte); }
    bool contains(char byte) const { return view().contains(byte); }
    bool contains(string_view needle) const { return view().contains(needle); }
    bool starts_with(string_view prefix) const { return view().starts_with(prefix); }
    bool ends_with(string_view suffix) const { return view().ends_with(suffix); }
    int compare(string_view other) const { return view().compare(other); }

    uint32_t hash() const { return buffer_ && buffer_->hash != 0 ? buffer_->hash : computeHash(); }

    // Whether the string can be made `size` bytes long with no copy: its buffer is its own and large enough.
    bool hasRoomFor(size_t size) const { return size >= this->size() && ownsRoomFor(size - this->size()); }

    // The bytes, made this string's own. Finish writing before the string is next copied or hashed.
    char* mutableData();
    // The same, after the string is made `size` bytes long, no shorter than it was. The new bytes are for
    // the caller to fill.
    char* extendTo(size_t size);
    void reserve(size_t capacity);
    void resize(size_t size, char fill = '\0');
    void clear() { resize(0); }
    void pop_back() { resize(size() - 1); }

    // `text` may be part of this string. A short piece that fits goes straight into the buffer.
    string& append(string_view text) {
        const size_t count = text.size();
        if (count <= kShortPiece && ownsRoomFor(count)) [[likely]] {
            copyShortPiece(buffer_->bytes() + buffer_->size, text.data(), count);
            buffer_->setSize(buffer_->size + count);
            return *this;
        }
        return appendInGeneral(text);
    }
    string& append(const char* bytes, size_t count) { return append(string_view(bytes, count)); }
    string& append(size_t count, char byte);
    string& operator+=(string_view text) { return append(text); }
    string& operator+=(char byte) {
        push_back(byte);
        return *this;
    }
    void push_back(char byte) {
        if (!ownsRoomFor(1)) {
            append(string_view(&byte, 1));
            return;
        }
        buffer_->bytes()[buffer_->size] = byte;
        buffer_->setSize(buffer_->size + 1);
    }

    // A quick test that says yes only of equal strings, though not of all of them and never of empty ones.
    bool sharesBytesWith(const string& other) const { return buffer_ == other.buffer_ && buffer_ != nullptr; }

    friend bool operator==(const string& a, const string& b) {
        if (a.buffer_ == b.buffer_) {
            return true;
        }
        if (a.buffer_ == nullptr || b.buffer_ == nullptr) {
            return a.size() + b.size() == 0;
        }
        const size_t count = a.buffer_->size;
        return count == b.buffer_->size && sameBytes(a.buffer_->bytes(), b.buffer_->bytes(), count);
    }
    friend bool operator==(const string& a, string_view b) {
        return a.size() == b.size() && sameBytes(a.data(), b.data(), b.size());
    }
    friend bool operator==(const string& a, const char* b) { return a.view() == string_view(b); }
    friend std::strong_ordering operator<=>(const string& a, string_view b) { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const string& a, const string& b) {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const string& a, const char* b) {
        return a.view() <=> string_view(b);
    }

    // Copies that need no call where they are short. The two must not overlap.
    static void copyBytes(char* to, const char* from, size_t count) {
        if (count <= kShortPiece) {
            copyShortPiece(to, from, count);
        } else {
            __builtin_memcpy(to, from, count);
        }
    }

    static void dispose(detail::Counted* block) noexcept;

private:
    // The bytes and their terminator follow this header.
    struct Buffer : detail::Counted {
        uint32_t size;
        uint32_t capacity;
        uint32_t hash; // 0 until asked for

        char* bytes() { return reinterpret_cast<char*>(this) + sizeof(Buffer); }
        void setSize(size_t count) {
            size = static_cast<uint32_t>(count);
            hash = 0;
            bytes()[count] = '\0';
        }
    };
    struct SingleBytes;

    explicit string(Buffer* buffer) : buffer_(buffer) {}

    // Whether `count` bytes at `a` and `b` are the same. Most strings that differ do so in their first four
    // bytes or their last, so those are compared as words before anything is called.
    static bool sameBytes(const char* a, const char* b, size_t count) {
        if (count < 4) {
            return count == 0 ||
                   (a[0] == b[0] && a[count - 1] == b[count - 1] && a[count / 2] == b[count / 2]);
        }
        if (word(a) != word(b)) {
            return false;
        }
        if (count <= 8) {
            return word(a + count - 4) == word(b + count - 4);
        }
        return __builtin_memcmp(a + 4, b + 4, count - 4) == 0;
    }
    static uint32_t word(const char* bytes) {
        uint32_t value;
        __builtin_memcpy(&value, bytes, sizeof value);
        return value;
    }

    // Copies of a fixed size, which need no call. The source may lie in the same buffer, before `to`.
    static constexpr size_t kShortPiece = 16;
    static void copyShortPiece(char* to, const char* from, size_t count) {
        if (count >= 8) {
            __builtin_memcpy(to, from, 8);
            __builtin_memcpy(to + count - 8, from + count - 8, 8);
        } else if (count >= 4) {
            __builtin_memcpy(to, from, 4);
            __builtin_memcpy(to + count - 4, from + count - 4, 4);
        } else if (count > 0) {
            to[0] = from[0];
            to[count / 2] = from[count / 2];
            to[count - 1] = from[count - 1];
        }
    }
    string& appendInGeneral(string_view text);

    static Buffer* makeBuffer(string_view text);
    static Buffer* allocateBuffer(string_view text, size_t capacity);

    bool isShared() const { return buffer_->references > 1; }
    bool ownsRoomFor(size_t extra) const {
        return buffer_ && !isShared() && extra <= buffer_->capacity - buffer_->size;
    }
    string grownBy(size_t extra) const;
    uint32_t computeHash() const;

    static SingleBytes singleBytes_;

    Buffer* buffer_ = nullptr;
};

// The pieces joined, in one allocation.
string concat(std::initializer_list<string_view> pieces);

inline string operator+(string_view a, string_view b) {
    return concat({a, b});
}

inline string operator+(string_view a, char b) {
    return concat({a, string_view(&b, 1)});
}

template <>
struct hash<string> {
    uint32_t operator()(const string& text) const { return text.hash(); }
    uint32_t operator()(const char* text) const { return (*this)(string_view(text)); }
    uint32_t operator()(string_view text) const {
        return detail::hash_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
};

} // namespace kv
