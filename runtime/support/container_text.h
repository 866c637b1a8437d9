// The text of nested arrays and maps, as "[1, {key: 2}]". Open containers are kept on a list and not on the
// machine's stack, so any depth can be shown. One that is met again inside itself shows as "[...]" or
// "{...}". One that several others share is spelled out once and copied from then on, so even a container
// that doubles at every level is measured in no time, and refused before its text is made.
#pragma once

#include "runtime/support/pointers.h"
#include "runtime/support/string.h"
#include "runtime/support/unordered_map.h"

namespace kv {

// Null when nothing but this pointer can lead to the object.
template <class T>
const void* addressIfShared(const shared_ptr<T>& pointer) {
    return pointer.use_count() > 1 ? pointer.get() : nullptr;
}

// `Style` supplies what the languages do differently:
//   mapOf(container)          the entries of a container that is no array
//   sharedAddress(container)  `addressIfShared` of its pointer
//   withLeafText(leaf, use)   calls `use` with the text of any other value
//   requireSize(bytes)        throws when no string may be that long
template <class Value, class Style>
class ContainerWriter {
public:
    // Appends to `text`, which holds `size` bytes. Without a text it only counts.
    ContainerWriter(const Value& root, string* text, size_t size)
        : root_(root), text_(text), start_(size), size_(size) {}

    // Gives the size of the whole.
    [[gnu::noinline]] size_t write() {
        enter(root_);
        while (!open_.empty()) {
            const Value* element = nextElement(open_.back());
            if (!element) {
                leave();
            } else if (element->isContainer()) {
                enter(*element);
            } else {
                Style::withLeafText(*element, [this](string_view piece) { put(piece); });
            }
        }
        return size_;
    }

private:
    static constexpr size_t kLongestUnmeasured = size_t{1} << 20;

    struct OpenContainer {
        const Value* value;
        const void* sharedAddress; // null when nothing else can lead to this container
        size_t written = 0;
        typename unordered_map<string, Value>::const_iterator entry = {};
    };

    // Where a container's text lies in the whole.
    struct Extent {
        size_t start = 0;
        size_t length = 0; // zero while the container is open
    };

    void enter(const Value& container) {
        const bool isArray = container.isArray();
        const void* address = Style::sharedAddress(container);
        if (const Extent* known = address ? extents_.lookup(address) : nullptr) {
            return repeat(*known, isArray);
        }
        if (address) {
            extents_[address] = {size_};
        }
        open_.push_back({&container, address});
        if (!isArray) {
            open_.back().entry = Style::mapOf(container).begin();
        }
        put(isArray ? "[" : "{");
    }

    void repeat(Extent known, bool isArray) {
        if (known.length == 0) {
            put(isArray ? "[...]" : "{...}");
        } else if (growBy(known.length)) {
            text_->append(text_->view().substr(known.start, known.length));
        }
    }

    const Value* nextElement(OpenContainer& open) {
        const Value& container = *open.value;
        const size_t count =
            container.isArray() ? container.asArray().size() : Style::mapOf(container).size();
        if (open.written == count) {
            return nullptr;
        }
        const size_t position = open.written++;
        put(position == 0 ? "" : ", ");
        if (container.isArray()) {
            return &container.asArray()[position];
        }
        const auto& [key, element] = *open.entry;
        ++open.entry;
        put(key);
        put(": ");
        return &element;
    }

    void leave() {
        const OpenContainer closed = open_.back();
        open_.pop_back();
        put(closed.value->isArray() ? "]" : "}");
        if (Extent* extent = closed.sharedAddress ? extents_.lookup(closed.sharedAddress) : nullptr) {
            extent->length = size_ - extent->start;
        }
    }

    void put(string_view piece) {
        if (growBy(piece.size())) {
            text_->append(piece);
        }
    }

    // False when the bytes are only counted.
    bool growBy(size_t count) {
        Style::requireSize(uint64_t{size_} + count);
        size_ += count;
        if (text_ && size_ - start_ > kLongestUnmeasured && !std::exchange(measured_, true)) {
            text_->reserve(ContainerWriter(root_, nullptr, start_).write());
        }
        return text_ != nullptr;
    }

    const Value root_; // the copy makes it shared even when its only owner lies inside it
    string* const text_;
    const size_t start_;
    size_t size_;
    bool measured_ = false;
    vector<OpenContainer> open_;
    unordered_map<const void*, Extent> extents_;
};

} // namespace kv
