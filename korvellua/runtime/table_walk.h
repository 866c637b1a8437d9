// A walk over a table that may change meanwhile: the array part by index, then the hash part in insertion
// order. Every key that was there at the start and is not removed before its turn comes up exactly once. For
// that the table knows its walks: it leaves its hash entries in place, and tells of a key that changes parts.
#pragma once

#include "korvellua/runtime/table.h"

namespace korvel::lua {

class TableWalk {
public:
    explicit TableWalk(TablePtr walked);
    TableWalk(const TableWalk&) = delete;
    ~TableWalk();

    // False, with both unchanged, when the walk is over.
    bool next(Value& key, Value& value);

    static void noteMoveToArray(Table& table, size_t hashPosition, uint32_t index);

private:
    static constexpr uint32_t kPastTheArray = UINT32_MAX;

    bool visitIndex(uint32_t index, Value& key, Value& value);

    const TablePtr table;
    uint32_t arrayIndex = 0; // the last key looked at
    uint32_t hashIndex;
    uint32_t hashEnd;
    kv::vector<uint32_t> owedKeys; // moved from ahead of the walk to behind it, and visited last

    TableWalk* nextWalk;
    TableWalk** link; // what points here in the table's list
};

} // namespace korvel::lua
