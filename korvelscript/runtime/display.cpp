// The display text of values: what `print` shows, and what `+` joins to a string.

#include "korvelscript/runtime/value_errors.h"
#include "korvelscript/runtime/variable.h"
#include "runtime/numbers/number_text.h"
#include "runtime/support/container_text.h"

namespace {

// The callbacks through which ContainerWriter walks this file's values: how to reach a map,
// recognise a shared container, print a leaf and limit the size.
struct DisplayStyle {
    static const Table& mapOf(const Variable& container) { return container.asTable(); }

    static const void* sharedAddress(const Variable& container) {
        // Anything that is not an array is taken to be a table, so no other type may be passed.
        return container.isArray() ? kv::addressIfShared(container.arrayPtr())
                                   : kv::addressIfShared(container.tablePtr());
    }

    template <class Use>
    static void withLeafText(const Variable& leaf, Use use) {
        if (leaf.isInt()) {
            // The view points into a temporary that lives only until use returns, so use must not
            // keep it.
            use(kv::DecimalText(leaf.asInt()).view());
        } else {
            use(leaf.toString());
        }
    }

    static void requireSize(uint64_t bytes) { requireStringSize(bytes); }
};

kv::string containerText(const Variable& container) {
    kv::string text;
    kv::ContainerWriter<Variable, DisplayStyle>(container, &text, 0).write();
    return text;
}

// The size is tested before out is touched, and added up in 64 bits so that the sum cannot wrap
// where size_t is narrower.
void appendWithinLimit(kv::string& out, kv::string_view text) {
    requireStringSize(uint64_t{out.size()} + text.size());
    out.append(text);
}

} // namespace

kv::string Variable::toString() const {
    switch (type) {
    case VarType::Not:
        return "not";
    case VarType::Int:
        return kv::to_string(asInt());
    case VarType::Float:
        return kv::to_string(asFloat());
    case VarType::String:
        return asString();
    case VarType::Bool:
        return asBool() ? "true" : "false";
    case VarType::Array:
    case VarType::Table:
        // The writer comes back to toString for leaves that are not integers.
        return containerText(*this);
    case VarType::MultiValue:
        return "[multivalue]";
    case VarType::Function:
        return "[function]";
    // Raw and pointer values end up here.
    default:
        return "[unconvertible type]";
    }
}

void appendVariableStringFast(kv::string& out, const Variable& value) {
    // Strings and integers, unlike the rest, are appended without building a string through
    // toString first.
    if (value.isString()) {
        appendWithinLimit(out, value.asString());
    } else if (value.isInt()) {
        appendIntFast(out, value.asInt());
    } else {
        appendWithinLimit(out, value.toString());
    }
}

void appendIntFast(kv::string& out, int32_t value) {
    // The DecimalText lasts until the call ends, so its view stays valid during the append.
    appendWithinLimit(out, kv::DecimalText(value).view());
}

int decimalStringLength(int32_t value) {
    return static_cast<int>(kv::decimalLength(value));
}
