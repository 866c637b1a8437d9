// The globals that list or step through what a container holds. There are no iterator functions: `pairs`
// and `ipairs` give an array of [key, value] arrays.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"
#include "korvelscript/library/sequence.h"

namespace {

// One element for each of the items.
template <class Items, class MakeElement>
Variable arrayOf(const Items& items, MakeElement makeElement) {
    Array elements;
    elements.reserve(items.size());
    for (const auto& item : items) {
        elements.push_back(makeElement(item));
    }
    return Variable(std::move(elements));
}

// Positions count from 1, for the sequence's index too: an array of "a" and "b" gives [1, "a"] and
// [2, "b"].
Variable numberedPairs(const Sequence& sequence) {
    Array pairs;
    pairs.reserve(sequence.length());
    for (int32_t position = 1; position <= sequence.length(); ++position) {
        pairs.push_back(Variable::makeArray(Variable::makeInt(position), sequence[position]));
    }
    return Variable(std::move(pairs));
}

// Nil stands for the position before the first.
ValuePair elementAfter(const Array& array, const Variable& key) {
    // A key that is neither nil nor an integer ends the walk with an empty pair instead of an
    // error.
    if (!key.isNil() && !key.isInt()) {
        return {};
    }
    // Keys count from 1 and the array from 0. In an array of three, key 2 leads to position 3 and
    // element 2, and key 3 leads to position 4, which ends the walk. The key comes from the script
    // and may be the greatest int32, where a plain `+ 1` would be undefined.
    const int32_t position = key.isNil() ? 1 : addInts(key.asInt(), 1);
    return isPosition(position, array.size()) ? ValuePair{Variable::makeInt(position), array[position - 1]}
                                              : ValuePair{};
}

// A single array or multivalue stands for its elements.
Arguments selectableValues(Arguments given) {
    // Holds only for a lone value. `select(1, list, x)` chooses between `list` and `x` and leaves
    // the list whole.
    if (given.size() == 1 && given[0].isArray()) {
        return given[0].asArray();
    }
    return given.size() == 1 && given[0].isMulti() ? Arguments(*multiValuesPtr(given[0])) : given;
}

} // namespace

Variable KorvelScript::keysFunction(Arguments args) {
    require(args.size() == 1 && args[0].isTable(), "keys(table) requires exactly 1 table argument");
    // Gives the text of each key, while `pairs` gives the key's own value.
    return arrayOf(snapshotKeys(args[0].tablePtr()),
                   [](const KeyOrder::Key& key) { return Variable(key.text); });
}

// Unlike every other walk, this one keeps the order in which the keys were added.
Variable KorvelScript::valuesFunction(Arguments args) {
    require(args.size() == 1, "values(container) requires exactly 1 argument");
    if (args[0].isArray()) {
        // An array already is the list of its values, so no new one is built.
        return args[0];
    }
    require(args[0].isTable(), "values(container): container must be an array or table");
    return arrayOf(args[0].asTable(), [](const Table::value_type& entry) { return entry.second; });
}

Variable KorvelScript::pairsFunction(Arguments args) {
    require(args.size() == 1, "pairs(container) requires exactly 1 argument");
    require(args[0].isContainer(), "pairs(container) expects an array or table");
    if (args[0].isArray()) {
        return numberedPairs({*this, args[0]});
    }
    // The lookup's result is dereferenced untested, so each key of the snapshot must still be in
    // the table. Nothing that could remove entries may come between the two.
    return arrayOf(snapshotKeys(args[0].tablePtr()), [&](const KeyOrder::Key& key) {
        return Variable::makeArray(key.value, *args[0].asTable().lookup(key.text));
    });
}

Variable KorvelScript::ipairsFunction(Arguments args) {
    require(args.size() == 1, "ipairs(container) requires exactly 1 argument");
    require(args[0].isContainer(), "ipairs(container) expects an array or table");
    // A table is read by position here, through Sequence, where `pairs` goes through its keys.
    return numberedPairs({*this, args[0]});
}

ValuePair KorvelScript::nextPair(Arguments args) {
    require(countIsBetween(args, 1, 2), "next(container[, key]) requires 1 or 2 arguments");
    require(args[0].isContainer(), "next(container[, key]) expects an array or table");
    const Variable key = args.size() == 2 ? args[1] : Variable();
    if (args[0].isArray()) {
        return elementAfter(args[0].asArray(), key);
    }
    const Table& table = args[0].asTable();
    // An empty table is answered before its cache entry is asked for.
    if (table.empty()) {
        return {};
    }
    TableCacheEntry& cache = tableCacheOf(args[0].tablePtr());
    // The cache finds its place by the key's text, so the script's key is converted first.
    return key.isNil() ? cache.firstEntry(table) : cache.entryAfter(table, keyToString(key));
}

Variable KorvelScript::nextFunction(Arguments args) {
    auto [key, value] = nextPair(args);
    // At the end a script gets a single nil, not a multivalue of two, so a loop can test the
    // result directly.
    return key.isNil() ? Variable() : Variable::makeMulti(std::move(key), std::move(value));
}

Variable KorvelScript::selectFunction(Arguments args) {
    require(args.size() >= 2, "select(index, values...) requires at least 2 arguments");
    require(args[0].isInt(), "select(index, values...) requires an integer index");
    require(args[0].asInt() >= 1, "select index must be >= 1");
    // The index counts from 1. `select(2, "a", "b", "c")` skips one value and gives "b" and "c" as
    // a multivalue. With index 3 only "c" is left and comes back bare, and `select(3, "a", "b")`
    // leaves nothing and gives nil.
    const Arguments chosen = selectableValues(args.subspan(1)).subspan(args[0].asInt() - 1);
    if (chosen.size() <= 1) {
        return chosen.empty() ? Variable() : chosen.front();
    }
    return Variable::makeMulti(Array(chosen.begin(), chosen.end()));
}
