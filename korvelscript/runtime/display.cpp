// The display text of values. Containers are walked with a stack of their own, so any depth can be shown,
// and one that is met again inside itself appears as "[...]" or "{...}".

#include "korvelscript/runtime/text_builder.h"
#include "korvelscript/runtime/variable.h"
#include "runtime/numbers/number_text.h"

namespace {

class ContainerDisplay {
public:
    explicit ContainerDisplay(TextBuilder& builder) : out(builder) {}

    void write(const Variable& root) {
        show(root);
        while (!path.empty()) {
            if (const Variable* item = beginNextItem(path.back())) {
                show(*item);
            } else {
                leave();
            }
        }
    }

private:
    struct OpenContainer {
        const Variable* container;
        size_t itemsShown;
        Table::iterator nextEntry;
    };

    static const void* identityOf(const Variable& container) {
        return container.isArray() ? static_cast<const void*>(&container.asArray()) : &container.asTable();
    }

    void show(const Variable& value) {
        if (value.isInt()) {
            out.append(kv::DecimalText(value.asInt()).view());
        } else if (!value.isContainer()) {
            out.append(value.toString());
        } else if (onPath.try_emplace(identityOf(value)).second) {
            out.append(value.isArray() ? "[" : "{");
            path.push_back({&value, 0, value.isArray() ? Table::iterator() : value.asTable().begin()});
        } else {
            out.append(value.isArray() ? "[...]" : "{...}");
        }
    }

    // Writes what stands before the next item's value, and returns that value; null after the last.
    const Variable* beginNextItem(OpenContainer& open) {
        const Variable& container = *open.container;
        if (open.itemsShown ==
            (container.isArray() ? container.asArray().size() : container.asTable().size())) {
            return nullptr;
        }
        const size_t position = open.itemsShown++;
        if (position > 0) {
            out.append(", ");
        }
        if (container.isArray()) {
            return &container.asArray()[position];
        }
        const auto& [key, value] = *open.nextEntry;
        ++open.nextEntry;
        out.append(key);
        out.append(": ");
        return &value;
    }

    void leave() {
        const Variable& container = *path.back().container;
        out.append(container.isArray() ? "]" : "}");
        onPath.erase(identityOf(container));
        path.pop_back();
    }

    TextBuilder& out;
    kv::vector<OpenContainer> path;
    kv::unordered_map<const void*, kv::monostate> onPath;
};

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
        return TextBuilder::build(0, [this](TextBuilder& out) { ContainerDisplay(out).write(*this); });
    case VarType::MultiValue:
        return "[multivalue]";
    case VarType::Function:
        return "[function]";
    default:
        return "[unconvertible type]";
    }
}

void appendVariableStringFast(kv::string& out, const Variable& value) {
    if (value.isString()) {
        appendWithinLimit(out, value.asString());
    } else if (value.isInt()) {
        appendIntFast(out, value.asInt());
    } else {
        appendWithinLimit(out, value.toString());
    }
}

void appendIntFast(kv::string& out, int32_t value) {
    appendWithinLimit(out, kv::DecimalText(value).view());
}

int decimalStringLength(int32_t value) {
    return static_cast<int>(kv::DecimalText(value).view().size());
}
