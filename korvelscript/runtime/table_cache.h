// What is remembered about one table: its keys in the order in which scripts walk them, and its length.
//
// Scripts change a table while they walk or measure it, so a change throws nothing away. The keys that came
// or went are noted, and the order is corrected when it is next needed. The length is counted on from the
// part that is known to be whole.
#pragma once

#include "korvelscript/runtime/key_order.h"
#include "korvelscript/runtime/variable.h"

#include <cstdint>

using KeyPositions = kv::unordered_map<kv::string, uint32_t>;

// The order laid out flat, for callers that want keys by position.
struct KeyLists {
    kv::vector<kv::string> texts;
    kv::vector<Variable> values;
    KeyPositions positions;
};

// Every operation that takes a table is given the table that the entry was made for.
class TableCacheEntry {
public:
    TableCacheEntry() = default;
    explicit TableCacheEntry(const TablePtr& described) : owner(described) {}

    bool isDead() const { return owner.expired(); }

    // How many keys the next use of the order has to put in place.
    size_t unsortedKeys(size_t tableSize) const { return order ? order->changedKeys.size() : tableSize; }

    void keyAdded(const kv::string& key) { noteChange(key); }
    void keyRemoved(const kv::string& key);

    uint32_t numericLength(Table& table);
    const KeyOrder& sortedKeys(const Table& table);
    const KeyLists& keyLists(const Table& table);

    // The key and value of the first entry, and of the one after a key of the table; nils when there is none.
    ValuePair firstEntry(const Table& table);
    ValuePair entryAfter(const Table& table, const kv::string& key);

private:
    struct Order {
        explicit Order(const Table& table) : keys(table) {}

        KeyOrder keys;
        kv::vector<kv::string> changedKeys; // since `keys` was last right
        KeyOrder::Place cursor;             // where a walk stopped last
        kv::unique_ptr<KeyLists> lists;     // null until they are needed
    };

    void noteChange(const kv::string& key);
    ValuePair entryAt(const Table& table, KeyOrder::Place place);

    kv::weak_ptr<Table> owner;   // also keeps any other table from taking its address
    kv::unique_ptr<Order> order; // null until it is needed
    uint32_t knownLength = 0;    // the keys from "1" to this are present
};
