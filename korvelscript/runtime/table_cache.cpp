#include "korvelscript/runtime/table_cache.h"

#include "korvelscript/frontend/token.h"

#include <algorithm>

namespace {

KeyLists layOut(const KeyOrder& keys) {
    KeyLists lists;
    for (const KeyOrder::Key& key : keys) {
        lists.positions.try_emplace(key.text, static_cast<uint32_t>(lists.texts.size()));
        lists.texts.push_back(key.text);
        lists.values.push_back(key.value);
    }
    return lists;
}

} // namespace

void TableCacheEntry::keyRemoved(const kv::string& key) {
    noteChange(key);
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

const KeyOrder& TableCacheEntry::sortedKeys(const Table& table) {
    if (!order) {
        order = kv::make_unique<Order>(table);
    }
    for (const kv::string& key : order->changedKeys) {
        if (table.contains(key)) {
            order->keys.insert(key);
        } else {
            order->keys.erase(key);
        }
    }
    order->changedKeys.clear();
    return order->keys;
}

const KeyLists& TableCacheEntry::keyLists(const Table& table) {
    const KeyOrder& keys = sortedKeys(table);
    if (!order->lists) {
        order->lists = kv::make_unique<KeyLists>(layOut(keys));
    }
    return *order->lists;
}

ValuePair TableCacheEntry::firstEntry(const Table& table) {
    return entryAt(table, sortedKeys(table).first());
}

// A plain walk asks for the key that it was given last, and so needs no search.
ValuePair TableCacheEntry::entryAfter(const Table& table, const kv::string& key) {
    const KeyOrder& keys = sortedKeys(table);
    const bool isAtCursor = !order->cursor.empty() && order->cursor.front().text == key;
    const KeyOrder::Place place = isAtCursor ? order->cursor : keys.find(key);
    return place.empty() ? ValuePair{} : entryAt(table, keys.after(place));
}

// An order that is mostly out of date is cheaper to make afresh.
void TableCacheEntry::noteChange(const kv::string& key) {
    if (!order || order->changedKeys.size() >= order->keys.size()) {
        order.reset();
        return;
    }
    order->changedKeys.push_back(key);
    order->cursor = {};
    order->lists.reset();
}

ValuePair TableCacheEntry::entryAt(const Table& table, KeyOrder::Place place) {
    order->cursor = place;
    return place.empty() ? ValuePair{} : ValuePair{place.front().value, *table.lookup(place.front().text)};
}
