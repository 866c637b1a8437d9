// The `table` table. Its functions see only a table's sequence, whose length they take once, at the start.
#include "korvellua/library/library.h"
#include "korvellua/runtime/calls.h"
#include "runtime/support/sort.h"

namespace korvel::lua {
namespace {

SingleResultBody tableRemove, tableConcat, tableSort;

constexpr LibraryFunction kTableFunctions[] = {
    {"table.remove", 1, 2, tableRemove},
    {"table.concat", 1, 2, tableConcat},
    {"table.sort", 1, 2, tableSort},
};

Value tableRemove(const Call& call) {
    Table& table = *call.requireTable(0);
    const uint32_t length = tableSequenceLength(table);
    if (length == 0) {
        return Value();
    }
    const long long position = std::max(call.integerOr(1, length), 1LL);
    return position > length ? Value() : tableRemoveAt(table, static_cast<uint32_t>(position));
}

Value tableConcat(const Call& call) {
    Table& table = *call.requireTable(0);
    const kv::string separator = call.has(1) ? call[1].toString() : kv::string();
    const uint32_t length = tableSequenceLength(table);
    return {call.buildText([&](kv::TextBuilder& result) {
        for (long long index = 1; index <= length; ++index) {
            if (index > 1 && !separator.empty()) {
                result.append(separator);
            }
            if (const Value& element = *tableFind(table, index); element.isString()) {
                result.append(element.string());
            } else {
                appendTextOf(result, element);
            }
        }
    })};
}

// The sequence is sorted as a list of its own and written back whole, so a comparator that fails leaves the
// table as it was, and one that changes the table cannot disturb the sort.
template <typename Element, typename Sort>
void sortAs(Table& table, Sort sort) {
    const uint32_t length = tableSequenceLength(table);
    kv::vector<Element> list;
    list.reserve(length);
    for (long long index = 1; index <= length; ++index) {
        if constexpr (std::same_as<Element, Value>) {
            list.push_back(*tableFind(table, index));
        } else {
            list.push_back(tableFind(table, index)->get<Element>());
        }
    }
    sort(list.begin(), list.end());
    for (uint32_t position = 0; position < length; ++position) {
        tableSetByKey(table, position + 1LL, std::move(list[position]));
    }
}

template <typename Test>
bool allInSequence(Table& table, Test test) {
    const uint32_t length = tableSequenceLength(table);
    for (long long index = 1; index <= length; ++index) {
        if (!test(*tableFind(table, index))) {
            return false;
        }
    }
    return true;
}

bool isLessByDefault(const Value& a, const Value& b) {
    return a.isNumber() && b.isNumber() ? a.asFloat() < b.asFloat() : a.toString() < b.toString();
}

bool isOrderedNumber(const Value& value) {
    return value.isNumber() && !kv::isnan(value.asFloat());
}

// Where the default order is consistent, every stable sort gives the same result, and a fast one is taken.
void sortByDefault(Table& table) {
    const auto mergePlainly = [](auto* first, auto* last) { kv::stable_sort(first, last); };
    const auto merge = [](Value* first, Value* last) { kv::stable_sort(first, last, isLessByDefault); };
    const auto insert = [](Value* first, Value* last) { kv::sort(first, last, isLessByDefault); };
    if (allInSequence(table, [](const Value& value) { return value.isInteger(); })) {
        sortAs<long long>(table, mergePlainly);
    } else if (allInSequence(table, [](const Value& value) { return value.isString(); })) {
        sortAs<kv::string>(table, mergePlainly);
    } else if (allInSequence(table, isOrderedNumber)) {
        sortAs<Value>(table, merge);
    } else {
        sortAs<Value>(table, insert);
    }
}

void sortByComparator(Table& table, const Value& comparator, const Call& call) {
    const auto isLess = [&](const Value& a, const Value& b) {
        return callForTruth(call.interpreter, comparator, a, b, call.line);
    };
    sortAs<Value>(table, [&](Value* first, Value* last) { kv::sort(first, last, isLess); });
}

Value tableSort(const Call& call) {
    Table& table = *call.requireTable(0);
    if (!call.has(1)) {
        sortByDefault(table);
    } else if (call[1].isFunction()) {
        sortByComparator(table, call[1], call);
    } else {
        failRuntime(call.line, "table.sort comparator must be a function");
    }
    return call[0];
}

} // namespace

Library tableLibrary() {
    return kTableFunctions;
}

} // namespace korvel::lua
