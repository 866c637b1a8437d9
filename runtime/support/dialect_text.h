// The text of a dialect's public value (dialect_value.h). Open containers are kept on a list and not on
// the machine's stack, so any depth can be shown. A container that several others share is spelled out
// once and copied from then on, so even one that doubles at every level is measured in no time, and
// refused before its text is made.
#pragma once

#include "runtime/numbers/number_text.h"
#include "runtime/support/exception.h"
#include "runtime/support/size_limit.h"
#include "runtime/support/unordered_map.h"

namespace kv {

[[noreturn, gnu::cold, gnu::noinline]] inline void failStringTooLarge() {
    throw runtime_error("string is too large");
}

// These three fail with a `runtime_error` where a text would be longer than `kLargestString`.
inline void requireWithinLimit(uint64_t size) {
    if (stringTooLarge(size)) {
        failStringTooLarge();
    }
}

inline void appendWithinLimit(string& text, string_view more) {
    requireWithinLimit(uint64_t{text.size()} + more.size());
    text.append(more);
}

inline void reserveWithinLimit(string& text, uint64_t size) {
    requireWithinLimit(size);
    text.reserve(static_cast<size_t>(size));
}

namespace detail {

template <class Value, class Use>
void withLeafText(const Value& leaf, Use use) {
    switch (leaf.kind()) {
    case Value::Kind::Integer:
        return use(DecimalText(leaf.asInteger()).view());
    case Value::Kind::Float:
        return use(to_string(leaf.asFloat()));
    case Value::Kind::Boolean:
        return use(leaf.asBoolean() ? "true" : "false");
    case Value::Kind::String:
        return use(leaf.asString());
    case Value::Kind::Function: {
        const auto* handle = leaf.template get<typename Value::FunctionPtr>().get();
        return use(concat({"[function ", Value::functionName(handle), "]"}));
    }
    default:
        return use("nil");
    }
}

template <class Value>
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
                withLeafText(*element, [this](string_view piece) { put(piece); });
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
        typename Value::Map::const_iterator entry = {};
    };

    // Where a container's text lies in the whole.
    struct Extent {
        size_t start = 0;
        size_t length = 0; // zero while the container is open
    };

    template <class Pointer>
    static const void* sharedAddress(const Value& container) {
        const Pointer& pointer = container.template get<Pointer>();
        return pointer.use_count() > 1 ? pointer.get() : nullptr;
    }

    void enter(const Value& container) {
        const bool isArray = container.isArray();
        const void* address = isArray ? sharedAddress<typename Value::ArrayPtr>(container)
                                      : sharedAddress<typename Value::MapPtr>(container);
        if (const Extent* known = address ? extents_.lookup(address) : nullptr) {
            return repeat(*known, isArray);
        }
        if (address) {
            extents_[address] = {size_};
        }
        open_.push_back({&container, address});
        if (!isArray) {
            open_.back().entry = container.asMap().begin();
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
        if (open.written == (container.isArray() ? container.asArray().size() : container.asMap().size())) {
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
        requireWithinLimit(uint64_t{size_} + count);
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

template <class Value>
void appendValueText(string& text, const Value& value) {
    if (value.isContainer()) {
        ContainerWriter<Value>(value, &text, text.size()).write();
    } else {
        withLeafText(value, [&text](string_view piece) { appendWithinLimit(text, piece); });
    }
}

} // namespace detail

} // namespace kv
