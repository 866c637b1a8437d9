// The text of a dialect's public value (dialect_value.h), and the dialects' one way to refuse a string that
// would be too large.
#pragma once

#include "runtime/numbers/number_text.h"
#include "runtime/support/container_text.h"
#include "runtime/support/exception.h"
#include "runtime/support/size_limit.h"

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
    // The sum is taken in 64 bits, so it cannot wrap where size_t has 32, and is checked before
    // `text` changes.
    requireWithinLimit(uint64_t{text.size()} + more.size());
    text.append(more);
}

inline void reserveWithinLimit(string& text, uint64_t size) {
    // Must come before the cast: a 32-bit size_t would cut 4294967301 to 5, which passes for a
    // small size.
    requireWithinLimit(size);
    text.reserve(static_cast<size_t>(size));
}

namespace detail {

template <class Value>
struct DialectStyle {
    static const typename Value::Map& mapOf(const Value& container) { return container.asMap(); }

    // Takes whatever is no array for a map, so the caller must pass a container.
    static const void* sharedAddress(const Value& container) {
        return container.isArray() ? addressIfShared(container.template get<typename Value::ArrayPtr>())
                                   : addressIfShared(container.template get<typename Value::MapPtr>());
    }

    // The view given to `use` may point into a temporary, as with the number texts, so `use` must
    // copy what it keeps.
    template <class Use>
    static void withLeafText(const Value& leaf, Use use) {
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
        // Nil ends up here. An array or map would too, and read as nil, so `appendValueText` sends
        // those to the writer first.
        default:
            return use("nil");
        }
    }

    static void requireSize(uint64_t size) { requireWithinLimit(size); }
};

template <class Value>
void appendValueText(string& text, const Value& value) {
    using Style = DialectStyle<Value>;
    if (value.isContainer()) {
        // Counting starts at what `text` already holds, so the limit covers the whole, and the
        // offsets used to copy a shared container fit `text`: after 10 bytes, the opening bracket
        // lies at 10.
        ContainerWriter<Value, Style>(value, &text, text.size()).write();
    } else {
        Style::withLeafText(value, [&text](string_view piece) { appendWithinLimit(text, piece); });
    }
}

} // namespace detail

} // namespace kv
