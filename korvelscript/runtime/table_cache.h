// What is remembered about one table: its keys in the order in which scripts walk them, and its length.
//
// Scripts change a table while they walk or measure it, so a change throws nothing away. New keys wait in a
// list and are merged in when the order is next needed, removed keys are stepped over until then, and the
// length is counted on from the part that is known to be whole.
#pragma once

#include "korvelscript/runtime/variable.h"

#include <cstdint>

// Keys in the order of their bytes, each also as the value that a script receives: a number if it reads as
// one.
struct SortedKeys {
    kv::vector<kv::string> texts;
    kv::vector<Variable> values;
};

// The keys from `first` on are those that the table had when this was taken.
struct KeySnapshot {
    kv::shared_ptr<const SortedKeys> keys;
    size_t first;
};

using KeyPositions = kv::unordered_map<kv::string, uint32_t>;

// Every operation is given the table that the entry was made for.
class TableCacheEntry {
public:
    TableCacheEntry() = default;
    explicit TableCacheEntry(const TablePtr& described) : owner(described) {}

    bool isDead() const { return owner.expired(); }
    bool hasOrder() const { return static_cast<bool>(order.sorted); }

    void keyAdded(const kv::string& key);
    void keyRemoved(const kv::string& key);

    uint32_t numericLength(Table& table);
    const SortedKeys& sortedKeys(const Table& table);
    KeySnapshot snapshot(const Table& table);
    const KeyPositions& keyPositions(const Table& table);

    // The key and value of the first entry, and of the one after a key of the table; nils when there is none.
    ValuePair firstEntry(const Table& table);
    ValuePair entryAfter(const Table& table, const kv::string& key);

private:
    struct Order {
        kv::shared_ptr<const SortedKeys> sorted; // empty until it is needed
        kv::vector<kv::string> addedKeys;        // since `sorted` was made; a heap with the lowest on top
        KeyPositions positions;                  // in `sorted`; empty until it is needed
        kv::vector<uint32_t> skips; // for each position, how many keys from it on are known to be removed
        uint32_t cursor = 0;        // the position that a walk reached last
    };

    void bringUpToDate(const Table& table);
    uint32_t positionOf(const kv::string& key);
    const KeyPositions& positionsInOrder();
    ValuePair entryFrom(const Table& table, uint32_t start);

    kv::weak_ptr<Table> owner; // also keeps any other table from taking its address
    Order order;
    uint32_t knownLength = 0; // the keys from "1" to this are present
};
