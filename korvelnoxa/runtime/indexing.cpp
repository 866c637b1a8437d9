#include "korvelnoxa/runtime/indexing.h"

namespace korvel::ruby {
namespace {

void setArrayElement(RubyValue::Array& elements, const RubyValue& key, const RubyValue& value) {
    if (!key.isNumeric()) {
        fail("table_set array index must be numeric");
    }
    if (key.asInteger() < 0) {
        fail("table_set array index must be non-negative");
    }
    const auto position = static_cast<uint64_t>(key.asInteger());
    if (position >= elements.size()) {
        elements.resize(requireArraySize(position + 1));
    }
    elements[static_cast<size_t>(position)] = value;
}

} // namespace

[[gnu::noinline]] RubyValue* findFieldAndRemember(RubyValue::Map& map, const kv::string& key,
                                                  uint32_t& position) {
    if (position < map.endPosition()) {
        auto& [name, value] = map.itemAt(position);
        if (name.hash() == key.hash() && name == key && !key.empty()) {
            return &value;
        }
    }
    const size_t found = map.positionOf(key);
    if (found == map.endPosition()) {
        return nullptr;
    }
    position = static_cast<uint32_t>(found);
    return &map.itemAt(found).second;
}

kv::string valueKeyString(const RubyValue& key) {
    if (key.isContainer() || key.isFunction()) {
        fail("unsupported map key type");
    }
    return key.toString();
}

// An integer's key text stays on the processor's stack unless a new entry needs it.
const RubyValue* findMapValue(const RubyValue::Map& map, const RubyValue& key) {
    if (key.isString()) {
        return map.lookup(key.asString());
    }
    return key.isInteger() ? map.lookup(kv::DecimalText(key.asInteger()).view())
                           : map.lookup(valueKeyString(key));
}

RubyValue& setMapValue(RubyValue::Map& map, const RubyValue& key) {
    if (key.isString()) {
        return map[key.asString()];
    }
    return key.isInteger() ? map[kv::DecimalText(key.asInteger()).view()] : map[valueKeyString(key)];
}

[[gnu::noinline]] RubyValue getElement(const RubyValue& container, const RubyValue& index,
                                       const Program& program, uint32_t line) {
    if (container.isMap()) {
        const RubyValue* value = findMapValue(container.asMap(), index);
        return value ? *value : RubyValue();
    }
    if (!index.isNumeric()) {
        runtimeError(program, line, "array index must be numeric");
    }
    const long long position = index.asInteger();
    if (position < 0) {
        runtimeError(program, line, "array index must be non-negative");
    }
    if (container.isString()) {
        const kv::string& text = container.asString();
        return std::cmp_less(position, text.size()) ? RubyValue(text.substr(static_cast<size_t>(position), 1))
                                                    : RubyValue();
    }
    if (!container.isArray()) {
        runtimeError(program, line, "indexing expects an array, map, or string");
    }
    const RubyValue* element = findArrayElement(container, position);
    return element ? *element : RubyValue();
}

[[gnu::noinline]] void setElement(const RubyValue& target, const RubyValue& key, const RubyValue& value) {
    if (target.isMap()) {
        setMapValue(*target.get<RubyValue::MapPtr>(), key) = value;
    } else if (target.isArray()) {
        setArrayElement(sharedArray(target), key, value);
    } else {
        fail("table_set expects an array or map");
    }
}

} // namespace korvel::ruby
