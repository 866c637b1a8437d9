// The one container: a vector for small and nearly consecutive integer keys, and a map in insertion order
// for all others. Scripts can see which part holds a key, through the order of `pairs`. The length is never
// counted from the start: the table knows how far its sequence reaches at least, and looks on from there.
#pragma once

#include "korvellua/runtime/table_key.h"

namespace korvel::lua {

class TableWalk;

struct Table {
    kv::vector<Value> array; // position i holds key i + 1, or nil if that key is absent or in `hash`
    kv::unordered_map<TableKey, Value, TableKeyHash> hash; // never holds nil
    uint32_t cachedLength = 0;                             // every key from 1 to this one is present
    uint32_t positiveKeysInHash = 0; // integer keys from 1 up, which the array part may reach one day
    TableWalk* walks = nullptr;      // the walks under way, for whose sake `hash` is not packed

    bool hasSlotFor(long long index) const { return static_cast<uint64_t>(index) - 1 < array.size(); }
    Value& slotFor(long long index) { return array[static_cast<size_t>(index - 1)]; }
};

// The slow halves of the functions below.
Value* findInHash(Table& table, const TableKey& key);
Value* findStringInHash(Table& table, const kv::string& text);
Value* findIntegerInHash(Table& table, long long index);
Value* findAndRemember(Table& table, const ConstantKey& constant);
void setInteger(Table& table, long long index, Value&& value);
void setInHash(Table& table, const TableKey& key, Value&& value);

// The quick halves, which miss more than is absent.
[[gnu::always_inline]] inline Value* findInArray(Table& table, long long index) {
    return table.hasSlotFor(index) && !table.slotFor(index).isNil() ? &table.slotFor(index) : nullptr;
}

[[gnu::always_inline]] inline Value* findCached(Table& table, const ConstantKey& constant) {
    if (constant.cachedPosition >= table.hash.endPosition()) [[unlikely]] {
        return nullptr;
    }
    auto& [key, value] = table.hash.itemAt(constant.cachedPosition);
    return key.value().isIdenticalTo(constant.key.value()) ? &value : nullptr;
}

// A key's value in its place, or null when the key is absent. The pointer is good until the next write.
// A key below 1 is never in the array part.
[[gnu::always_inline]] inline Value* tableFind(Table& table, long long index) {
    if (Value* const found = findInArray(table, index)) {
        return found;
    }
    const bool mayBeInHash = index >= 1 ? table.positiveKeysInHash != 0 : !table.hash.empty();
    return mayBeInHash ? findIntegerInHash(table, index) : nullptr;
}

inline Value* tableFind(Table& table, const TableKey& key) {
    return key.value().isInteger() ? tableFind(table, key.value().integer()) : findInHash(table, key);
}

[[gnu::always_inline]] inline Value* tableFind(Table& table, const ConstantKey& constant) {
    Value* const found = findCached(table, constant);
    return found ? found : findAndRemember(table, constant);
}

template <typename Key>
Value tableGetByKey(Table& table, const Key& key) {
    const Value* found = tableFind(table, key);
    return found ? *found : Value();
}

// Writing nil removes the key. An element that the array part holds has no twin in the hash part, so it is
// overwritten in place whatever keys the hash part has.
[[gnu::always_inline]] inline void tableSetByKey(Table& table, long long index, Value&& value) {
    if (!value.isNil()) [[likely]] {
        if (table.hasSlotFor(index)) {
            if (Value& slot = table.slotFor(index); table.positiveKeysInHash == 0 || !slot.isNil()) {
                slot = std::move(value);
                return;
            }
        } else if (table.positiveKeysInHash == 0 &&
                   static_cast<uint64_t>(index) == uint64_t{table.array.size()} + 1) {
            table.array.push_back(std::move(value));
            return;
        }
    }
    setInteger(table, index, std::move(value));
}

void tableSetByKey(Table& table, const TableKey& key, Value&& value);

[[gnu::always_inline]] inline void tableSetByKey(Table& table, const ConstantKey& constant, Value&& value) {
    if (Value* present = value.isNil() ? nullptr : tableFind(table, constant)) {
        *present = std::move(value);
    } else {
        setInHash(table, constant.key, std::move(value));
    }
}

// The count of consecutive keys from 1, wherever they are stored.
inline uint32_t tableSequenceLength(Table& table) {
    while (tableFind(table, table.cachedLength + 1LL)) {
        ++table.cachedLength;
    }
    return table.cachedLength;
}

// Takes the value at a position out of the sequence, and moves those behind it down.
Value tableRemoveAt(Table& table, uint32_t position);

} // namespace korvel::lua
