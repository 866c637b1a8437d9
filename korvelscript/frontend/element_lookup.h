// The two kinds of indexing that running code meets most, done where the element lies and without a call.
// Whatever these do not find is left to the general indexing operations.
#pragma once

#include "korvelscript/frontend/expression.h"

// Null unless the container is an array that has this position.
inline Variable* findArrayElement(const Variable& container, int32_t position) {
    const uint32_t offset = static_cast<uint32_t>(position) - 1;
    return container.isArray() && offset < container.asArray().size() ? &container.asArray()[offset]
                                                                      : nullptr;
}

inline Variable* findArrayElement(const Variable& container, const Variable& key) {
    return key.isInt() ? findArrayElement(container, key.asInt()) : nullptr;
}

Variable* searchEntry(Table& table, const kv::string& text, const Expression& key);

// The entry of a table under a text that `key` gave; null when there is none. Tables that are made alike
// have a key at the same place, so the place where it was last found is looked at first.
inline Variable* findHintedEntry(Table& table, const kv::string& text, const Expression& key) {
    if (key.entryHint < table.endPosition() && table.itemAt(key.entryHint).first.sharesBytesWith(text)) {
        return &table.itemAt(key.entryHint).second;
    }
    return nullptr;
}

inline Variable* findEntry(Table& table, const kv::string& text, const Expression& key) {
    Variable* entry = findHintedEntry(table, text, key);
    return entry != nullptr ? entry : searchEntry(table, text, key);
}
