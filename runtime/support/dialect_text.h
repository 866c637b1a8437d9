// The text of a dialect's public value (dialect_value.h). Open containers are kept on a list and not on
// the machine's stack, so any depth can be shown. A container that several others share is spelled out
// once and copied from then on, so that one which doubles at every level soon meets the size limit.
#pragma once

#include "runtime/numbers/number_text.h"
#include "runtime/support/exception.h"
#include "runtime/support/size_limit.h"
#include "runtime/support/unordered_map.h"

namespace kv {

[[noreturn, gnu::cold, gnu::noinline]] inline void failStringTooLarge() {
    throw runtime_error("string is too large");
}

// Fails with a `runtime_error` where the text would grow beyond `kLargestString`.
inline void appendWithinLimit(string& text, string_view more) {
    if (stringTooLarge(uint64_t{text.size()} + more.size())) {
        failStringTooLarge();
    }
    text.append(more);
}

inline void reserveWithinLimit(string& text, uint64_t size) {
    if (stringTooLarge(size)) {
        failStringTooLarge();
    }
    text.reserve(static_cast<size_t>(size));
}

namespace detail {

template <class Value>
void appendLeafText(string& text, const Value& leaf) {
    switch (leaf.kind()) {
    case Value::Kind::Integer:
        return appendWithinLimit(text, DecimalText(leaf.asInteger()).view());
    case Value::Kind::Float:
        return appendWithinLimit(text, to_string(leaf.asFloat()));
    case Value::Kind::Boolean:
        return appendWithinLimit(text, leaf.asBoolean() ? "true" : "false");
    case Value::Kind::String:
        return appendWithinLimit(text, leaf.asString());
    case Value::Kind::Function: {
        const auto* handle = leaf.template get<typename Value::FunctionPtr>().get();
        return appendWithinLimit(text, concat({"[function ", Value::functionName(handle), "]"}));
    }
    default:
        return appendWithinLimit(text, "nil");
    }
}

template <class Value>
class ContainerWriter {
public:
    explicit ContainerWriter(string& text) : text_(text) {}

    [[gnu::noinline]] void write(const Value& root) {
        enter(root);
        while (!open_.empty()) {
            const Value* element = nextElement(open_.back());
            if (!element) {
                leave();
            } else if (element->isContainer()) {
                enter(*element);
            } else {
                appendLeafText(text_, *element);
            }
        }
    }

private:
    struct OpenContainer {
        const Value* value;
        const void* sharedAddress; // null when nothing else can lead to this container
        size_t cyclesBefore;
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
            extents_[address] = {text_.size()};
        }
        open_.push_back({&container, address, cycles_});
        if (!isArray) {
            open_.back().entry = container.asMap().begin();
        }
        put(isArray ? "[" : "{");
    }

    void repeat(Extent known, bool isArray) {
        if (known.length == 0) {
            ++cycles_;
            put(isArray ? "[...]" : "{...}");
        } else {
            put(text_.view().substr(known.start, known.length));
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

    // A text with a cycle cut short in it depends on the way there, and cannot be used again.
    void leave() {
        const OpenContainer closed = open_.back();
        open_.pop_back();
        put(closed.value->isArray() ? "]" : "}");
        if (Extent* extent = closed.sharedAddress ? extents_.lookup(closed.sharedAddress) : nullptr) {
            extent->length = text_.size() - extent->start;
            if (closed.cyclesBefore != cycles_) {
                extents_.erase(closed.sharedAddress);
            }
        }
    }

    void put(string_view piece) { appendWithinLimit(text_, piece); }

    string& text_;
    vector<OpenContainer> open_;
    unordered_map<const void*, Extent> extents_;
    size_t cycles_ = 0;
};

template <class Value>
void appendValueText(string& text, const Value& value) {
    if (value.isContainer()) {
        // The copy makes the root shared even when its only owner lies inside it.
        ContainerWriter<Value>(text).write(Value(value));
    } else {
        appendLeafText(text, value);
    }
}

} // namespace detail

} // namespace kv
