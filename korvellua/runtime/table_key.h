// What a table is indexed by: an integer, a string or a boolean. There are no float keys; a whole float is
// the integer of the same value.
#pragma once

#include "korvellua/runtime/value.h"

namespace korvel::lua {

class TableKey {
public:
    using relocatable = void;

    // Equal to no key that a script can make.
    TableKey() = default;

    static TableKey makeInteger(long long integer) { return TableKey(integer); }
    static TableKey makeString(kv::string text) { return TableKey(std::move(text)); }

    const Value& value() const { return held; }

    friend bool operator==(const TableKey& a, const TableKey& b) {
        return a.held.isIdenticalTo(b.held) ||
               (a.held.isString() && b.held.isString() && a.held.string() == b.held.string());
    }

    // False, with the key unchanged, for a value that cannot be one.
    friend bool tryMakeKeyFromValue(const Value& value, TableKey& key) {
        if (value.isString() || value.isInteger() || value.isBoolean()) {
            key.held = value;
            return true;
        }
        const auto whole = value.isFloat() ? kv::normalisedInteger(value.get<double>()) : std::nullopt;
        if (whole) {
            key.held = *whole;
        }
        return whole.has_value();
    }

private:
    explicit TableKey(Value value) : held(std::move(value)) {}

    Value held;
};

// A string to look a key up by, without the copy that making it a key would take.
struct StringProbe {
    const kv::string& text;

    friend bool operator==(const TableKey& key, const StringProbe& probe) {
        return key.value().isString() && key.value().string() == probe.text;
    }
};

struct TableKeyHash {
    static constexpr uint32_t kIntegerSalt = 0x13579BDF;
    static constexpr uint32_t kStringSalt = 0x2468ACE0;
    static constexpr uint32_t kBooleanSalt = 0x10203040;

    uint32_t operator()(const TableKey& key) const {
        const Value& value = key.value();
        if (value.isString()) {
            return ofString(value.string());
        }
        if (value.isInteger()) {
            return kv::hash<long long>()(value.integer()) ^ kIntegerSalt;
        }
        return kv::hash<bool>()(value.get<bool>()) ^ kBooleanSalt;
    }

    uint32_t operator()(const StringProbe& probe) const { return ofString(probe.text); }

private:
    static uint32_t ofString(const kv::string& text) { return text.hash() ^ kStringSalt; }
};

// A string key written in the source, with the place in a hash part where it was last found. The place is
// checked on each use, so it outlasts writes and serves every table that was filled in the same order.
struct ConstantKey {
    ConstantKey() = default;
    explicit ConstantKey(kv::string name) : key(TableKey::makeString(std::move(name))) {}

    mutable TableKey key;
    mutable uint32_t cachedPosition = 0;
};

} // namespace korvel::lua
