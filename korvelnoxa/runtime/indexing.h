// Reading and writing the elements of arrays, maps and strings. Positions count from 0, and all 64 bits of
// one count. Every map key is a text: a key of another kind stands for the text that it prints as.
#pragma once

#include "korvelnoxa/frontend/errors.h"
#include "korvelnoxa/frontend/program.h"

namespace korvel::ruby {

// Refuses a size beyond the limit for one array.
inline size_t requireArraySize(uint64_t size) {
    if (kv::arrayTooLarge(size)) {
        fail("array is too large");
    }
    return static_cast<size_t>(size);
}

// The array that a value shares with its copies. A constant value still leads to a changeable array.
inline RubyValue::Array& sharedArray(const RubyValue& array) {
    return *array.get<RubyValue::ArrayPtr>();
}

// The usual case of indexing: an element that an array has. Null in every other case.
inline RubyValue* findArrayElement(const RubyValue& container, const RubyValue& index) {
    if (!container.isArray() || !index.isInteger()) {
        return nullptr;
    }
    RubyValue::Array& elements = sharedArray(container);
    const auto position = static_cast<uint64_t>(index.asInteger());
    return position < elements.size() ? &elements[static_cast<size_t>(position)] : nullptr;
}

inline long long lengthOf(const RubyValue& value) {
    if (value.isArray()) {
        return static_cast<long long>(value.asArray().size());
    }
    if (!value.isString() && !value.isMap()) {
        fail("len expects a string, array, or map");
    }
    return static_cast<long long>(value.isString() ? value.asString().size() : value.asMap().size());
}

inline void appendElement(RubyValue::Array& array, RubyValue element) {
    requireArraySize(array.size() + 1);
    array.push_back(std::move(element));
}

// The two must be different arrays.
inline void appendElements(RubyValue::Array& array, const RubyValue::Array& more) {
    requireArraySize(uint64_t{array.size()} + more.size());
    array.append(more.begin(), more.end());
}

// The value of a string key in a map, looked for first at `position`, where the key was found last time.
// Maps that are made alike hold their keys in the same order, so one place in a script sees the same
// position again and again; and a constant key shares its bytes with every equal constant of its program,
// so it is recognised there without comparing them. Null when the key is absent.
RubyValue* findFieldAndRemember(RubyValue::Map& map, const kv::string& key, uint32_t& position);

inline RubyValue* findField(RubyValue::Map& map, const kv::string& key, uint32_t& position) {
    if (position < map.endPosition()) {
        auto& [name, value] = map.itemAt(position);
        if (name.data() == key.data() && !key.empty()) { // a hole's key is empty
            return &value;
        }
    }
    return findFieldAndRemember(map, key, position);
}

// A constant string key names a field; other keys are more often new to the map, or in another place.
inline bool isField(const RubyValue& container, const RubyValue& key, Space keySpace) {
    return keySpace == Space::Constant && container.isMap() && key.isString();
}

// For `isField`: the place of the key's value in the map, or null.
inline RubyValue* findMapField(const RubyValue& container, const RubyValue& key, uint32_t& position) {
    return findField(*container.get<RubyValue::MapPtr>(), key.get<kv::string>(), position);
}

// Any other string key of a map is looked up in full. Null where it is absent, or for any other pair.
inline RubyValue* findMapEntry(const RubyValue& container, const RubyValue& key) {
    return container.isMap() && key.isString()
               ? container.get<RubyValue::MapPtr>()->lookup(key.get<kv::string>())
               : nullptr;
}

kv::string valueKeyString(const RubyValue& key);

// Null when the key is absent.
const RubyValue* findMapValue(const RubyValue::Map& map, const RubyValue& key);

// The place of the key's value, which for a new key is nil.
RubyValue& setMapValue(RubyValue::Map& map, const RubyValue& key);

// container[index]
RubyValue getElement(const RubyValue& container, const RubyValue& index, const Program& program,
                     uint32_t line);

// table_set(target, key, value)
void setElement(const RubyValue& target, const RubyValue& key, const RubyValue& value);

} // namespace korvel::ruby
