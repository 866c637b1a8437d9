// Builds a string whose length is not known beforehand and may be absurd, as when `gsub` puts a large string
// in a million places. A short text is written as it comes. A long one is only measured at first, so that it
// is refused before its memory is taken, and is then composed a second time.
#pragma once

#include "korvelscript/runtime/value_errors.h"
#include "runtime/support/string.h"

#include <cstdint>
#include <utility>

class TextBuilder {
public:
    // `compose` receives a builder, and must append the same text each time that it is called.
    template <class Compose>
    static kv::string build(size_t expectedSize, Compose compose) {
        TextBuilder draft(kLongestUnmeasured, expectedSize);
        compose(draft);
        if (draft.size <= draft.limit) {
            return std::move(draft.text);
        }
        TextBuilder measured(draft.size, draft.size);
        compose(measured);
        return std::move(measured.text);
    }

    void append(kv::string_view piece) {
        if (admit(piece.size())) {
            text.append(piece);
        }
    }

    // Room for the caller to write `count` bytes and a terminator into; null while only measuring.
    char* extend(size_t count) {
        if (!admit(count)) {
            return nullptr;
        }
        text.resize(size);
        return text.mutableData() + (size - count);
    }

private:
    static constexpr size_t kLongestUnmeasured = 4 << 20;

    TextBuilder(size_t longest, size_t expectedSize) : limit(longest) {
        if (expectedSize <= limit) {
            text.reserve(expectedSize);
        }
    }

    bool admit(size_t count) {
        requireStringSize(uint64_t{size} + count);
        size += count;
        return size <= limit;
    }

    kv::string text;
    size_t size = 0;
    size_t limit;
};
