#include "runtime/support/string_view.h"

namespace kv {

size_t string_view::find(char byte, size_t from) const {
    if (from >= size_) {
        return npos;
    }
    const auto* found = static_cast<const char*>(__builtin_memchr(data_ + from, byte, size_ - from));
    return found ? static_cast<size_t>(found - data_) : npos;
}

size_t string_view::find(string_view needle, size_t from) const {
    if (from > size_ || needle.size_ > size_ - from) {
        return npos;
    }
    if (needle.empty()) {
        return from;
    }
    // The last byte is compared first: in text the first byte of a word recurs far more often than the word.
    const string_view starts = substr(0, size_ - needle.size_ + 1);
    const size_t last = needle.size_ - 1;
    size_t start = starts.find(needle.front(), from);
    while (start != npos &&
           (data_[start + last] != needle.data_[last] || substr(start, needle.size_) != needle)) {
        start = starts.find(needle.front(), start + 1);
    }
    return start;
}

size_t string_view::rfind(char byte) const {
    for (size_t index = size_; index-- > 0;) {
        if (data_[index] == byte) {
            return index;
        }
    }
    return npos;
}

} // namespace kv
