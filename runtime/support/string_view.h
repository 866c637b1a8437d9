// A view of bytes that somebody else owns. Positions past the end are clamped, never an error.
#pragma once

#include "runtime/support/expect.h"

#include <compare>
#include <cstddef>

namespace kv {

class string_view {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    constexpr string_view() = default;
    constexpr string_view(const char* data, size_t size) : data_(data), size_(size) {}
    // A null text reads as empty.
    constexpr string_view(const char* text) : data_(text ? text : ""), size_(__builtin_strlen(data_)) {}

    constexpr const char* data() const { return data_; }
    constexpr size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr const char* begin() const { return data_; }
    constexpr const char* end() const { return data_ + size_; }
    constexpr char front() const { return (*this)[0]; }
    constexpr char back() const { return (*this)[size_ - 1]; }

    constexpr const char& operator[](size_t index) const {
        detail::expect(index < size_);
        return data_[index];
    }

    constexpr string_view substr(size_t start, size_t count = npos) const {
        start = start < size_ ? start : size_;
        return {data_ + start, count < size_ - start ? count : size_ - start};
    }

    constexpr bool starts_with(string_view prefix) const { return substr(0, prefix.size_) == prefix; }
    constexpr bool ends_with(string_view suffix) const {
        return size_ >= suffix.size_ && substr(size_ - suffix.size_) == suffix;
    }

    size_t find(char byte, size_t from = 0) const;
    // An empty needle is found at `from` itself, as long as that is not past the end.
    size_t find(string_view needle, size_t from = 0) const;
    size_t rfind(char byte) const;
    bool contains(char byte) const { return find(byte) != npos; }
    bool contains(string_view needle) const { return find(needle) != npos; }

    // Bytes compare as unsigned values, and a proper prefix comes first.
    constexpr int compare(string_view other) const {
        const size_t common = size_ < other.size_ ? size_ : other.size_;
        const int order = common == 0 ? 0 : __builtin_memcmp(data_, other.data_, common);
        return order != 0 ? order : (size_ > other.size_) - (size_ < other.size_);
    }

    friend constexpr bool operator==(string_view a, string_view b) {
        // The first byte settles most comparisons without a call.
        return a.size_ == b.size_ &&
               (a.size_ == 0 || (a[0] == b[0] && __builtin_memcmp(a.data_, b.data_, a.size_) == 0));
    }
    friend constexpr std::strong_ordering operator<=>(string_view a, string_view b) {
        return a.compare(b) <=> 0;
    }

private:
    const char* data_ = "";
    size_t size_ = 0;
};

} // namespace kv
