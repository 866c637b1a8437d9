// What a generic `for` runs over. Only the library makes iterators; a script function cannot be one.
#pragma once

#include "korvellua/runtime/table_walk.h"

#include <optional>

namespace korvel::lua {

class IteratorState {
public:
    enum class Kind : uint8_t { List, Pairs, Ipairs };

    static constexpr size_t kValuesPerItem = 2;

    static IteratorPtr makeList(kv::vector<Value> items);
    static IteratorPtr makePairs(const TablePtr& table);
    static IteratorPtr makeIpairs(const TablePtr& table);

    explicit IteratorState(Kind kind) : kind(kind) {}
    // Of `pairs` or `ipairs`. A loop that calls neither through a value holds one of these itself.
    IteratorState(Kind kind, const TablePtr& table);

    // False when the iteration is over. The second value of a list item is nil.
    bool nextIteratorItem(Value& first, Value& second) {
        if (kind == Kind::Pairs) {
            return walk->next(first, second);
        }
        if (position >= limit) {
            return false;
        }
        if (kind == Kind::List) {
            first = std::move(items[position++]);
            second = {};
        } else {
            first = Value::ofSize(++position);
            const Value* const found = tableFind(*table, static_cast<long long>(position));
            second = found ? *found : Value();
        }
        return true;
    }

private:
    const Kind kind;
    uint32_t position = 0; // the steps taken, of a list or a sequence
    uint32_t limit = 0;    // its length when the iterator was made
    kv::vector<Value> items;
    TablePtr table;
    std::optional<TableWalk> walk;
};

} // namespace korvel::lua
