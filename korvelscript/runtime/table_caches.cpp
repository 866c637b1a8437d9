// The interpreter's collection of table caches. A table gets an entry when it is first walked or measured,
// not when it changes, so the many tables that are only ever indexed cost nothing here.

#include "korvelscript/korvelscript.h"

namespace {

constexpr size_t kLeastWorkBetweenPrunings = 256;

// Up to this many keys, counting them again is as quick as finding the entry.
constexpr size_t kLargestUncachedCount = 4;

const KeyLists& keyListsOf(const KorvelScript& interpreter, const TablePtr& table) {
    const Table none;
    return interpreter.tableCacheOf(table).keyLists(table ? *table : none);
}

} // namespace

TableCacheEntry& KorvelScript::tableCacheOf(const TablePtr& table) const {
    TableCacheEntry* const entry = tableCaches.lookup(table.get());
    const size_t keys = table ? table->size() : 0;
    const size_t work = entry != nullptr ? entry->unsortedKeys(keys) : keys;
    if (entry != nullptr && work == 0) {
        return *entry;
    }
    tableCachePruneCounter += static_cast<uint32_t>(work);
    maybePruneDeadTableCacheEntries();
    return tableCaches.try_emplace(table.get(), table).first->second;
}

KeyOrder KorvelScript::snapshotKeys(const TablePtr& table) const {
    return tableCacheOf(table).sortedKeys(*table);
}

uint32_t KorvelScript::numericTableLength(const TablePtr& table) const {
    if (!table) {
        return 0;
    }
    if (table->size() <= kLargestUncachedCount) {
        return TableCacheEntry().numericLength(*table);
    }
    TableCacheEntry* const entry = tableCaches.lookup(table.get());
    return (entry != nullptr ? *entry : tableCacheOf(table)).numericLength(*table);
}

const kv::vector<kv::string>& KorvelScript::getSortedTableKeys(const TablePtr& table) const {
    return keyListsOf(*this, table).texts;
}

const kv::vector<Variable>& KorvelScript::getSortedTableKeyValues(const TablePtr& table) const {
    return keyListsOf(*this, table).values;
}

const kv::vector<kv::string>& KorvelScript::getIterationTableKeys(const TablePtr& table) const {
    return getSortedTableKeys(table);
}

const kv::vector<Variable>& KorvelScript::getIterationTableKeyValues(const TablePtr& table) const {
    return getSortedTableKeyValues(table);
}

const KeyPositions& KorvelScript::getIterationTableKeyIndex(const TablePtr& table) const {
    return keyListsOf(*this, table).positions;
}

void KorvelScript::markTableMutated(const TablePtr& table) {
    tableCaches.erase(table.get());
}

// Pruning looks at every entry, so it waits until a like amount of work has been done. Keys count as work,
// which keeps the caches of a few large dead tables from piling up.
void KorvelScript::maybePruneDeadTableCacheEntries() const {
    ++tableCachePruneCounter;
    if (tableCachePruneCounter >= std::max(kLeastWorkBetweenPrunings, tableCaches.size() / 2)) {
        pruneDeadTableCacheEntries();
    }
}

void KorvelScript::pruneDeadTableCacheEntries() const {
    tableCaches.erase_if([](const auto& item) { return item.second.isDead(); });
    tableCachePruneCounter = 0;
}
