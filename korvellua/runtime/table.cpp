#include "korvellua/runtime/table.h"

#include "korvellua/runtime/table_walk.h"

namespace korvel::lua {
namespace {

// The array part grows to take any key up to the first of these, and any key this near to its end.
constexpr long long kAlwaysInArray = 64;
constexpr long long kLongestArrayStep = 8;

bool belongsInArray(const Table& table, long long index) {
    const long long reach = static_cast<long long>(table.array.size()) + kLongestArrayStep;
    return index >= 1 && index <= std::max(kAlwaysInArray, reach);
}

bool isPositive(const TableKey& key) {
    return key.value().isInteger() && key.value().integer() >= 1;
}

void removeFromHash(Table& table, size_t position) {
    const auto [key, value] = table.hash.eraseAt(position);
    if (isPositive(key)) {
        --table.positiveKeysInHash;
    }
    if (!table.walks) {
        table.hash.packIfSparse();
    }
}

// A key that was written to the array part may still be in the hash part from before the array reached it.
void dropOvertakenKey(Table& table, long long index) {
    const size_t position = table.hash.positionOf(TableKey::makeInteger(index));
    if (position != table.hash.endPosition()) {
        TableWalk::noteMoveToArray(table, position, static_cast<uint32_t>(index));
        removeFromHash(table, position);
    }
}

} // namespace

Value* findInHash(Table& table, const TableKey& key) {
    return table.hash.lookup(key);
}

Value* findStringInHash(Table& table, const kv::string& text) {
    return table.hash.lookup(StringProbe{text});
}

Value* findIntegerInHash(Table& table, long long index) {
    return findInHash(table, TableKey::makeInteger(index));
}

Value* findAndRemember(Table& table, const ConstantKey& constant) {
    const size_t position = table.hash.positionOf(constant.key);
    if (position == table.hash.endPosition()) {
        return nullptr;
    }
    auto& [key, value] = table.hash.itemAt(position);
    constant.key = key; // the table's own string, which the next read recognises by its address
    constant.cachedPosition = static_cast<uint32_t>(position);
    return &value;
}

void setInteger(Table& table, long long index, Value&& value) {
    if (value.isNil() && index >= 1 && index <= table.cachedLength) {
        table.cachedLength = static_cast<uint32_t>(index - 1);
    }
    if (!belongsInArray(table, index)) {
        setInHash(table, TableKey::makeInteger(index), std::move(value));
        return;
    }
    if (!table.hasSlotFor(index)) {
        table.array.resize(static_cast<size_t>(index));
    }
    const bool wasInArray = !table.slotFor(index).isNil();
    table.slotFor(index) = std::move(value);
    if (!wasInArray && table.positiveKeysInHash != 0) {
        dropOvertakenKey(table, index);
    }
}

void setInHash(Table& table, const TableKey& key, Value&& value) {
    if (!value.isNil()) {
        const auto [entry, isNew] = table.hash.try_emplace(key);
        if (isNew && isPositive(key)) {
            ++table.positiveKeysInHash;
        }
        entry->second = std::move(value);
    } else if (const size_t position = table.hash.positionOf(key); position != table.hash.endPosition()) {
        removeFromHash(table, position);
    }
}

void tableSetByKey(Table& table, const TableKey& key, Value&& value) {
    if (key.value().isInteger()) {
        tableSetByKey(table, key.value().integer(), std::move(value));
    } else {
        setInHash(table, key, std::move(value));
    }
}

Value tableRemoveAt(Table& table, uint32_t position) {
    const uint32_t length = tableSequenceLength(table);
    const bool hasHashPart = !table.hash.empty();
    Value removed = tableGetByKey(table, position);
    if (table.positiveKeysInHash == 0) {
        Value* const sequence = table.array.data();
        std::move(sequence + position, sequence + length, sequence + position - 1);
    } else {
        for (long long index = position; index < length; ++index) {
            tableSetByKey(table, index, tableGetByKey(table, index + 1));
        }
    }
    tableSetByKey(table, length, {});
    while (!hasHashPart && !table.array.empty() && table.array.back().isNil()) {
        table.array.pop_back();
    }
    return removed;
}

} // namespace korvel::lua
