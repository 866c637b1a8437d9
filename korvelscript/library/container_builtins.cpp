// The globals that make, measure, search and change arrays and tables.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"

#include <algorithm>

Variable KorvelScript::popFunction(Arguments args) {
    require(args.size() == 1, "pop(array) requires exactly 1 argument");
    require(args[0].isArray(), "pop(array): argument must be an array");
    Array& array = args[0].asArray();
    require(!array.empty(), "pop(array): array is empty");
    Variable last = std::move(array.back());
    array.pop_back();
    return last;
}

Variable KorvelScript::clearFunction(Arguments args) {
    require(args.size() == 1, "clear(container) requires exactly 1 argument");
    require(args[0].isContainer(), "clear(container): container must be an array or table");
    if (args[0].isArray()) {
        args[0].asArray().clear();
    } else {
        args[0].asTable().clear();
        markTableMutated(args[0].tablePtr());
    }
    return Variable::makeInt(0);
}

Variable KorvelScript::eraseFunction(Arguments args) {
    require(args.size() == 2, "erase(container, keyOrIndex) requires exactly 2 arguments");
    if (args[0].isTable()) {
        return Variable::makeBool(eraseTableEntry(args[0].tablePtr(), keyToString(args[1])));
    }
    require(args[0].isArray(), "erase(container, keyOrIndex): container must be an array or table");
    require(args[1].isInt(), "erase(array, index): index must be an int");
    Array& array = args[0].asArray();
    const Variable* const element = findArrayElement(array, args[1].asInt());
    if (element != nullptr) {
        array.erase(element);
    }
    return Variable::makeBool(element != nullptr);
}

// A table is searched for a key, an array for a value.
Variable KorvelScript::containsFunction(Arguments args) {
    require(args.size() == 2, "contains(container, valueOrKey) requires exactly 2 arguments");
    if (args[0].isTable()) {
        return Variable::makeBool(findTableEntry(args[0].asTable(), args[1]) != nullptr);
    }
    require(args[0].isArray(), "contains(container, valueOrKey): container must be an array or table");
    const Array& array = args[0].asArray();
    const auto isWanted = [&](const Variable& element) { return variablesEqual(element, args[1]); };
    return Variable::makeBool(std::any_of(array.begin(), array.end(), isWanted));
}

Variable KorvelScript::arrayFunction(Arguments args) {
    require(args.empty(), "array() takes no arguments");
    return Variable::makeArray();
}

Variable KorvelScript::lenFunction(Arguments args) {
    require(args.size() == 1, "len(x) requires exactly 1 argument");
    return Variable::makeCount(arrayLength(args[0]));
}

Variable KorvelScript::pushElementFunction(Arguments args) {
    require(args.size() == 2, "push(array, value) requires exactly 2 arguments");
    require(args[0].isArray(), "push(array, value): first argument must be an array");
    Array& array = args[0].asArray();
    requireArraySize(array.size() + 1);
    array.push_back(args[1]);
    return Variable::makeCount(array.size());
}

Variable KorvelScript::reserveFunction(Arguments args) {
    require(args.size() == 2, "reserve(array, capacity) requires exactly 2 arguments");
    require(args[0].isArray() && args[1].isInt(), "reserve(array, capacity) expects (array, int)");
    const int32_t capacity = args[1].asInt();
    require(capacity >= 0, "reserve(array, capacity): capacity must be >= 0");
    requireArraySize(capacity);
    args[0].asArray().reserve(capacity);
    return Variable::makeCount(args[0].asArray().capacity());
}

Variable KorvelScript::getFunction(Arguments args) {
    require(countIsBetween(args, 2, 3),
            "get(container, keyOrIndex[, defaultValue]) requires 2 or 3 arguments");
    Variable element = getIndexedValue(args[0], args[1]);
    return element.isNil() && args.size() == 3 ? args[2] : std::move(element);
}

// The caller's variable is out of reach here. So a changed string is the result, and a key that would turn
// an array into a table is refused.
Variable KorvelScript::setFunction(Arguments args) {
    require(args.size() == 3, "set(container, keyOrIndex, value) requires exactly 3 arguments");
    Variable container = args[0];
    require(container.isContainer() || container.isString(),
            "set(container, keyOrIndex, value): container must be an array, table, or string");
    setIndexedValue(container, args[1], args[2], !container.isArray() || prefersArrayStorage(args[1]));
    return container.isString() ? container : args[2];
}
