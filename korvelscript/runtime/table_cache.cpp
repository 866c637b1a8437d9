#include "korvelscript/runtime/table_cache.h"

#include "korvelscript/frontend/token.h"
#include "runtime/support/sort.h"

#include <algorithm>

namespace {

Variable keyValueOf(const kv::string& key) {
    const Variable number = parseNumber(key);
    return number.isNil() ? Variable(key) : number;
}

bool comesLater(const kv::string& a, const kv::string& b) {
    return a > b;
}

kv::vector<kv::string> allKeys(const Table& table) {
    kv::vector<kv::string> keys;
    keys.reserve(table.size());
    for (const auto& entry : table) {
        keys.push_back(entry.first);
    }
    return keys;
}

// Once keys have been removed, either list may hold some that the table has lost, or that were added twice.
SortedKeys mergeKeys(const SortedKeys& old, const kv::vector<kv::string>& added, const Table& table) {
    const bool allPresent = old.texts.size() + added.size() == table.size();
    SortedKeys merged;
    merged.texts.reserve(table.size());
    merged.values.reserve(table.size());
    const auto keep = [&](const kv::string& key, const Variable& value) {
        if (allPresent || (table.contains(key) && (merged.texts.empty() || merged.texts.back() != key))) {
            merged.texts.push_back(key);
            merged.values.push_back(value);
        }
    };
    size_t position = 0;
    for (const kv::string& key : added) {
        for (; position < old.texts.size() && old.texts[position] < key; ++position) {
            keep(old.texts[position], old.values[position]);
        }
        keep(key, keyValueOf(key));
    }
    for (; position < old.texts.size(); ++position) {
        keep(old.texts[position], old.values[position]);
    }
    return merged;
}

} // namespace

// An order that is mostly out of date is not worth its memory.
void TableCacheEntry::keyAdded(const kv::string& key) {
    if (hasOrder() && order.addedKeys.size() < order.sorted->texts.size()) {
        order.addedKeys.push_back(key);
        std::push_heap(order.addedKeys.begin(), order.addedKeys.end(), comesLater);
    } else if (hasOrder()) {
        order = {};
    }
}

void TableCacheEntry::keyRemoved(const kv::string& key) {
    if (int number = 0; knownLength > 0 && parseIntStrict(key, number) && number >= 1) {
        knownLength = std::min(knownLength, static_cast<uint32_t>(number - 1));
    }
}

uint32_t TableCacheEntry::numericLength(Table& table) {
    while (knownLength < table.size() && findNumberedEntry(table, static_cast<int32_t>(knownLength + 1))) {
        ++knownLength;
    }
    return knownLength;
}

const SortedKeys& TableCacheEntry::sortedKeys(const Table& table) {
    if (!hasOrder() || !order.addedKeys.empty() || order.sorted->texts.size() != table.size()) {
        bringUpToDate(table);
    }
    return *order.sorted;
}

// A loop that takes the first key, removes it and breaks must not pay for a new list each time.
KeySnapshot TableCacheEntry::snapshot(const Table& table) {
    if (hasOrder() && order.addedKeys.empty()) {
        const size_t first = entryFrom(table, 0).first.isNil() ? order.sorted->texts.size() : order.cursor;
        if (order.sorted->texts.size() - first == table.size()) {
            return {order.sorted, first};
        }
    }
    bringUpToDate(table);
    return {order.sorted, 0};
}

const KeyPositions& TableCacheEntry::keyPositions(const Table& table) {
    sortedKeys(table);
    return positionsInOrder();
}

// A table that serves as a work list gains keys between any two of these calls, so they are left waiting.
ValuePair TableCacheEntry::firstEntry(const Table& table) {
    if (!hasOrder()) {
        bringUpToDate(table);
    }
    kv::vector<kv::string>& waiting = order.addedKeys;
    while (!waiting.empty() && !table.contains(waiting.front())) {
        std::pop_heap(waiting.begin(), waiting.end(), comesLater);
        waiting.pop_back();
    }
    ValuePair first = entryFrom(table, 0);
    if (waiting.empty() || (!first.first.isNil() && order.sorted->texts[order.cursor] < waiting.front())) {
        return first;
    }
    return {keyValueOf(waiting.front()), *table.lookup(waiting.front())};
}

ValuePair TableCacheEntry::entryAfter(const Table& table, const kv::string& key) {
    if (!table.contains(key)) {
        return {};
    }
    if (!hasOrder() || !order.addedKeys.empty()) {
        bringUpToDate(table);
    }
    return entryFrom(table, positionOf(key) + 1);
}

void TableCacheEntry::bringUpToDate(const Table& table) {
    Order old = std::exchange(order, {});
    kv::vector<kv::string> added = old.sorted ? std::move(old.addedKeys) : allKeys(table);
    kv::stable_sort(added.begin(), added.end());
    const SortedKeys none;
    order.sorted = kv::make_shared<SortedKeys>(mergeKeys(old.sorted ? *old.sorted : none, added, table));
}

// A plain walk asks for the key that it was given last, and so needs no index.
uint32_t TableCacheEntry::positionOf(const kv::string& key) {
    return order.sorted->texts[order.cursor] == key ? order.cursor : *positionsInOrder().lookup(key);
}

const KeyPositions& TableCacheEntry::positionsInOrder() {
    if (order.positions.empty()) {
        order.positions.reserve(order.sorted->texts.size());
        for (uint32_t position = 0; const kv::string& key : order.sorted->texts) {
            order.positions.try_emplace(key, position++);
        }
    }
    return order.positions;
}

// The first entry at or after a position that the table still has.
ValuePair TableCacheEntry::entryFrom(const Table& table, uint32_t start) {
    const SortedKeys& keys = *order.sorted;
    uint32_t position = start;
    while (position < keys.texts.size()) {
        if (!order.skips.empty() && order.skips[position] > 0) {
            position += order.skips[position];
        } else if (const Variable* value = table.lookup(keys.texts[position])) {
            order.cursor = position;
            return {keys.values[position], *value};
        } else {
            order.skips.resize(keys.texts.size());
            ++position;
        }
        order.skips[start] = position - start;
    }
    return {};
}
