// What a generic `for` runs over. Only the library makes iterators; a script function cannot be one.
#pragma once

#include "korvellua/runtime/table_walk.h"

#include <optional>

namespace korvel::lua {

// The steps of `ipairs`: each position up to the length that the table had at the start, with the value
// that is there when the step is taken.
class SequenceSteps {
public:
    explicit SequenceSteps(const TablePtr& table) : table(table), limit(tableSequenceLength(*table)) {}

    [[gnu::always_inline]] bool next(Value& position, Value& value) {
        if (taken >= limit) {
            return false;
        }
        position = Value::ofSize(++taken);
        const Value* const found = tableFind(*table, static_cast<long long>(taken));
        value = found ? *found : Value();
        return true;
    }

private:
    TablePtr table;
    uint32_t taken = 0;
    uint32_t limit;
};

class IteratorState {
public:
    enum class Kind : uint8_t { List, Pairs, Ipairs };

    static constexpr size_t kValuesPerItem = 2;

    static IteratorPtr makeList(kv::vector<Value> items);
    static IteratorPtr makePairs(const TablePtr& table);
    static IteratorPtr makeIpairs(const TablePtr& table);

    explicit IteratorState(Kind kind) : kind(kind) {}

    // False when the iteration is over. The second value of a list item is nil.
    [[gnu::always_inline]] bool nextIteratorItem(Value& first, Value& second) {
        if (kind == Kind::Pairs) {
            return walk->next(first, second);
        }
        if (kind == Kind::Ipairs) {
            return sequence->next(first, second);
        }
        if (position >= items.size()) {
            return false;
        }
        first = std::move(items[position++]);
        second = {};
        return true;
    }

private:
    const Kind kind;
    uint32_t position = 0; // the items taken of a list
    kv::vector<Value> items;
    std::optional<TableWalk> walk;
    std::optional<SequenceSteps> sequence;
};

} // namespace korvel::lua
