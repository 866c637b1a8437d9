// Reading and writing one element of an array, a table or a string. Positions count from 1. A table's keys
// are always text, and an array that is written with a key that is no position becomes a table.

#include "korvelscript/korvelscript.h"
#include "korvelscript/runtime/arithmetic.h"
#include "runtime/numbers/number_text.h"

namespace {

constexpr const char* kNotIndexable = "Indexing requires an array, table, or string";

// The kinds that keyToString accepts. tryFastScalarFromIndexedValue asks this first, so that it
// declines a key for which keyToString would raise an error.
bool isTableKey(const Variable& key) {
    return key.isString() || key.isNumeric();
}

// Compares from the last digit backwards, so no text has to be made for the number. "120" matches
// 120 after three steps, with `left` at 1. A leading zero fails: for "012" the number 12 runs out
// while `left` is still 2.
bool spells(kv::string_view text, uint32_t number) {
    constexpr uint32_t kBase = 10;
    for (size_t left = text.size(); left > 0 && text[left - 1] == static_cast<char>('0' + number % kBase);
         --left) {
        number /= kBase;
        if (number == 0) {
            return left == 1;
        }
    }
    return false;
}

// A table that was filled like an array, from 0 or 1 up, has each number in a place that can be foreseen.
Variable* findInForeseenPlace(Table& table, uint32_t number) {
    // A first key such as "x" gets through here too. That does no harm, as the guessed entry
    // counts only if its key spells the number.
    if (table.empty() || table.itemAt(0).first.size() != 1) {
        return nullptr;
    }
    // With "1" as the first key, 3 is expected at place 2; with "0", at place 3. Looking for 0
    // when the first key is "1" wraps to the largest uint32_t, which the size test rejects.
    const uint32_t position = number - (table.itemAt(0).first == "0" ? 0 : 1);
    return position < table.size() && spells(table.itemAt(position).first, number)
               ? &table.itemAt(position).second
               : nullptr;
}

Variable valueOrNil(const Variable* element) {
    return element != nullptr ? *element : Variable();
}

// A position outside the text reads as nil, whereas setByte raises an error for it.
Variable byteAt(const kv::string& text, int32_t index) {
    return isPosition(index, text.size()) ? Variable::makeString({&text[index - 1], 1}) : Variable();
}

// Each check comes before the write, so a refused assignment leaves the text as it was. One byte
// replaces one byte, and the length stays the same.
void setByte(kv::string& text, const Variable& key, const Variable& value) {
    require(key.isInt(), "String index must be an int");
    require(value.isString(), "String element assignment requires a string value");
    require(value.asString().size() == 1, "String element assignment requires a single-character string");
    require(isPosition(key.asInt(), text.size()), "String index out of range");
    text.mutableData()[key.asInt() - 1] = value.asString().front();
}

// Other variables that share the array keep it.
void promoteArrayVariableToTable(Variable& variable) {
    // A table passes through untouched, so getIndexedValueMutable can call this for either
    // container.
    if (!variable.isArray()) {
        return;
    }
    Table entries;
    // One place more than there are elements, for the key that the caller is about to add.
    entries.reserve(variable.asArray().size() + 1);
    for (const Variable& element : variable.asArray()) {
        // The size before the insertion gives the key: the first element goes under "1", the
        // second under "2". This is the layout that findInForeseenPlace looks for.
        entries.try_emplace(kv::to_string(entries.size() + 1), element);
    }
    variable = Variable(std::move(entries));
}

// `index` must be at least 1, which the caller checks: 0 would pass the size test and wrap in the
// subtraction. Writing to position 5 of a three-element array makes position 4 exist as well. The
// reference holds only until the array is resized again.
Variable& arraySlot(Array& array, size_t index, bool create) {
    if (index > array.size()) {
        require(create, "Array index out of range");
        // Comes before the resize, so that an excessive index is refused before memory is
        // requested for it.
        requireArraySize(index);
        array.resize(index);
    }
    return array[index - 1];
}

Variable& tableSlot(const KorvelScript& interpreter, Table& table, const kv::string& key, bool create) {
    if (!create) {
        Variable* const value = table.lookup(key);
        if (value == nullptr) {
            throwRuntimeError("Table key not found: ", key);
        }
        return *value;
    }
    const auto [entry, isNew] = table.try_emplace(key);
    // Overwriting a value leaves the set of keys as it was, so the cache is looked up only for a
    // new key. Without this call its keys would no longer match those of the table.
    if (TableCacheEntry* cache = isNew ? interpreter.tableCaches.lookup(&table) : nullptr) {
        cache->keyAdded(key);
    }
    return entry->second;
}

} // namespace

// A failed guess proves nothing, since the entry may lie elsewhere, so the lookup by text decides.
// A negative number goes straight to that lookup, for instance as "-3".
Variable* findNumberedEntry(Table& table, int32_t number) {
    Variable* const foreseen = number >= 0 ? findInForeseenPlace(table, number) : nullptr;
    return foreseen != nullptr ? foreseen : table.lookup(kv::DecimalText(number).view());
}

kv::string KorvelScript::keyToString(const Variable& key) {
    require(isTableKey(key), "Table key must be string, number, or bool");
    return key.isString() ? key.asString() : key.toString();
}

// A float counts when truncation loses nothing: 2.0 gives 2, while 2.5 is refused and leaves
// `index` alone. The range is not tested, so 0 and negative numbers succeed and callers must check
// for them.
bool KorvelScript::tryGetArrayIndex(const Variable& key, int& index) {
    if (key.isInt() || (key.isFloat() && toInt(key) == toDouble(key))) {
        index = toInt(key);
        return true;
    }
    return false;
}

bool KorvelScript::prefersArrayStorage(const Variable& key) {
    int index = 0;
    return tryGetArrayIndex(key, index) && index >= 1;
}

uint32_t KorvelScript::arrayLength(const Variable& value) const {
    if (value.isArray()) {
        return static_cast<uint32_t>(value.asArray().size());
    }
    if (value.isString()) {
        return static_cast<uint32_t>(value.asString().size());
    }
    require(value.isTable(), "len(x) expects an array, table, or string");
    return numericTableLength(value.tablePtr());
}

// Strings and ints are looked up without building a new string; other numbers go through their
// text. Null means that the key is absent, while a key of an unsuitable kind is an error.
Variable* KorvelScript::findTableEntry(Table& table, const Variable& key) {
    if (key.isString()) {
        return table.lookup(key.asString());
    }
    return key.isInt() ? findNumberedEntry(table, key.asInt()) : table.lookup(keyToString(key));
}

// An array answers nil for a key that is no index, but a table insists on a usable kind of key. A
// string takes an int for a byte or a string for one of its methods.
Variable KorvelScript::getIndexedValue(const Variable& container, const Variable& key) {
    if (container.isArray()) {
        int index = 0;
        return tryGetArrayIndex(key, index) ? valueOrNil(findArrayElement(container.asArray(), index))
                                            : Variable();
    }
    if (container.isTable()) {
        return valueOrNil(findTableEntry(container.asTable(), key));
    }
    require(container.isString(), kNotIndexable);
    if (key.isInt()) {
        return byteAt(container.asString(), key.asInt());
    }
    require(key.isString(), "String index must be an int or string method name");
    return bindStringMethod(container, key.asString());
}

// False sends the caller to the general path and leaves `out` unchanged, as when the element holds
// a string. A missing element is an answer in itself: nil.
bool KorvelScript::tryFastScalarFromIndexedValue(const Variable& container, const Variable& key,
                                                 FastScalarValue& out) {
    const Variable* element = nullptr;
    if (int index = 0; container.isArray() && tryGetArrayIndex(key, index)) {
        element = findArrayElement(container.asArray(), index);
    } else if (container.isTable() && isTableKey(key)) {
        element = findTableEntry(container.asTable(), key);
    } else {
        return false;
    }
    if (element == nullptr) {
        out = makeFastScalarNil();
        return true;
    }
    return tryFastScalarFromVariable(*element, out);
}

void KorvelScript::setIndexedValue(Variable& container, const Variable& key, Variable value, bool create) {
    // A byte is no Variable, so getIndexedValueMutable could not give a reference to it.
    if (container.isString()) {
        setByte(container.asString(), key, value);
        return;
    }
    require(container.isContainer(), kNotIndexable);
    getIndexedValueMutable(container, key, create) = std::move(value);
}

Variable& KorvelScript::getIndexedValueMutable(Variable& container, const Variable& key, bool create) {
    if (container.isArray()) {
        int index = 0;
        const bool isIndex = tryGetArrayIndex(key, index);
        if (isIndex && index >= 1) {
            return arraySlot(container.asArray(), index, create);
        }
        // With `create` set, a key that is no position falls through to the promotion below.
        // Writing "x" to a two-element array leaves a table with the keys "1", "2" and "x".
        require(create, isIndex ? "Array index must be >= 1" : "Array index must be an int");
    } else {
        require(container.isTable(), "Indexing requires an array or table");
        // Overwriting a numbered entry needs no string for its key.
        if (Variable* existing =
                key.isInt() ? findNumberedEntry(container.asTable(), key.asInt()) : nullptr) {
            return *existing;
        }
    }
    // Made before the promotion, so that a key of the wrong kind fails while the container is
    // still an array.
    const kv::string text = keyToString(key);
    promoteArrayVariableToTable(container);
    return tableSlot(*this, container.asTable(), text, create);
}

void KorvelScript::storeTableEntry(const TablePtr& table, const kv::string& key, Variable value) {
    tableSlot(*this, *table, key, true) = std::move(value);
}

// The cache hears only of a key that was really there.
bool KorvelScript::eraseTableEntry(const TablePtr& table, const kv::string& key) {
    if (!table->erase(key)) {
        return false;
    }
    if (TableCacheEntry* cache = tableCaches.lookup(table.get())) {
        cache->keyRemoved(key);
    }
    return true;
}
