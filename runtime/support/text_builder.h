// Builds a string whose length is not known beforehand and may be absurd, as when `gsub` puts a large string
// in a million places. A short text is written as it comes. A long one is only measured at first, so that it
// is refused before its memory is taken, and is then composed a second time.
#pragma once

#include "runtime/support/string.h"

#include <cstdint>
#include <utility>

namespace kv {

class TextBuilder {
public:
    // Throws the language's own error at a size that is too large for a string.
    using RequireSize = void (*)(uint64_t size);

    // `compose` receives a builder, and must append the same text each time that it is called.
    template <class Compose>
    static string build(RequireSize requireSize, size_t expectedSize, Compose compose) {
        TextBuilder draft(requireSize, kLongestUnmeasured, expectedSize);
        compose(draft);
        if (draft.size_ <= draft.limit_) {
            return std::move(draft.text_);
        }
        TextBuilder measured(requireSize, draft.size_, draft.size_);
        compose(measured);
        return std::move(measured.text_);
    }

    void append(string_view piece) {
        if (admit(piece.size())) {
            text_.append(piece);
        }
    }

    // Room for the caller to write `count` bytes and a terminator into; null while only measuring.
    char* extend(size_t count) {
        if (!admit(count)) {
            return nullptr;
        }
        text_.resize(size_);
        return text_.mutableData() + (size_ - count);
    }

private:
    static constexpr size_t kLongestUnmeasured = 4 << 20;

    TextBuilder(RequireSize requireSize, size_t limit, size_t expectedSize)
        : requireSize_(requireSize), limit_(limit) {
        if (expectedSize <= limit) {
            text_.reserve(expectedSize);
        }
    }

    bool admit(size_t count) {
        const uint64_t size = uint64_t{size_} + count;
        if (size > limit_) {
            requireSize_(size);
        }
        size_ += count;
        return size_ <= limit_;
    }

    RequireSize requireSize_;
    string text_;
    size_t size_ = 0;
    size_t limit_;
};

} // namespace kv
