// The globals that list or step through what a container holds. There are no iterator functions: `pairs`
// and `ipairs` give an array of [key, value] arrays.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"
#include "korvelscript/library/sequence.h"

namespace {

template <class MakeElement>
Variable arrayOf(size_t count, MakeElement makeElement) {
    Array elements;
    elements.reserve(count);
    for (size_t offset = 0; offset < count; ++offset) {
        elements.push_back(makeElement(offset));
    }
    return Variable(std::move(elements));
}

Variable numberedPairs(const Sequence& sequence) {
    return arrayOf(sequence.length(), [&](size_t offset) {
        const auto position = static_cast<int32_t>(offset + 1);
        return Variable::makeArray(Variable::makeInt(position), sequence[position]);
    });
}

ValuePair elementAfter(const Array& array, const Variable& key) {
    const int32_t passed = key.isNil() ? 0 : key.isInt() ? key.asInt() : -1;
    if (passed < 0 || static_cast<size_t>(passed) >= array.size()) {
        return {};
    }
    return {Variable::makeInt(passed + 1), array[passed]};
}

// A single array or multivalue stands for its elements.
Arguments selectableValues(Arguments given) {
    if (given.size() == 1 && given[0].isArray()) {
        return given[0].asArray();
    }
    return given.size() == 1 && given[0].isMulti() ? Arguments(*multiValuesPtr(given[0])) : given;
}

} // namespace

Variable KorvelScript::keysFunction(Arguments args) {
    require(args.size() == 1 && args[0].isTable(), "keys(table) requires exactly 1 table argument");
    const kv::vector<kv::string>& keys = getSortedTableKeys(args[0].tablePtr());
    return arrayOf(keys.size(), [&](size_t offset) { return Variable(keys[offset]); });
}

// Unlike every other walk, this one keeps the order in which the keys were added.
Variable KorvelScript::valuesFunction(Arguments args) {
    require(args.size() == 1, "values(container) requires exactly 1 argument");
    if (args[0].isArray()) {
        return args[0];
    }
    require(args[0].isTable(), "values(container): container must be an array or table");
    Array values;
    values.reserve(args[0].asTable().size());
    for (const auto& entry : args[0].asTable()) {
        values.push_back(entry.second);
    }
    return Variable(std::move(values));
}

Variable KorvelScript::pairsFunction(Arguments args) {
    require(args.size() == 1, "pairs(container) requires exactly 1 argument");
    require(args[0].isContainer(), "pairs(container) expects an array or table");
    if (args[0].isArray()) {
        return numberedPairs({*this, args[0]});
    }
    Table& table = args[0].asTable();
    const SortedKeys& keys = tableCacheOf(args[0].tablePtr()).sortedKeys(table);
    return arrayOf(keys.texts.size(), [&](size_t offset) {
        return Variable::makeArray(keys.values[offset], *table.lookup(keys.texts[offset]));
    });
}

Variable KorvelScript::ipairsFunction(Arguments args) {
    require(args.size() == 1, "ipairs(container) requires exactly 1 argument");
    require(args[0].isContainer(), "ipairs(container) expects an array or table");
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
    if (table.empty()) {
        return {};
    }
    TableCacheEntry& cache = tableCacheOf(args[0].tablePtr());
    return key.isNil() ? cache.firstEntry(table) : cache.entryAfter(table, keyToString(key));
}

Variable KorvelScript::nextFunction(Arguments args) {
    auto [key, value] = nextPair(args);
    return key.isNil() ? Variable() : Variable::makeMulti(std::move(key), std::move(value));
}

Variable KorvelScript::selectFunction(Arguments args) {
    require(args.size() >= 2, "select(index, values...) requires at least 2 arguments");
    require(args[0].isInt(), "select(index, values...) requires an integer index");
    require(args[0].asInt() >= 1, "select index must be >= 1");
    const Arguments chosen = selectableValues(args.subspan(1)).subspan(args[0].asInt() - 1);
    if (chosen.size() <= 1) {
        return chosen.empty() ? Variable() : chosen.front();
    }
    return Variable::makeMulti(Array(chosen.begin(), chosen.end()));
}
