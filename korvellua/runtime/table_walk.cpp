#include "korvellua/runtime/table_walk.h"

namespace korvel::lua {

TableWalk::TableWalk(TablePtr walked)
    : table(std::move(walked)), nextWalk(std::exchange(table->walks, this)), link(&table->walks) {
    if (nextWalk) {
        nextWalk->link = &nextWalk;
    } else {
        // Not at the end of the walk before: that can come while someone holds a pointer to an entry.
        table->hash.packIfSparse();
    }
    hashIndex = static_cast<uint32_t>(table->hash.firstPosition());
    hashEnd = static_cast<uint32_t>(table->hash.endPosition());
}

TableWalk::~TableWalk() {
    *link = nextWalk;
    if (nextWalk) {
        nextWalk->link = link;
    }
}

bool TableWalk::next(Value& key, Value& value) {
    while (arrayIndex < table->array.size()) {
        if (visitIndex(++arrayIndex, key, value)) {
            return true;
        }
    }
    arrayIndex = kPastTheArray;
    while (hashIndex < hashEnd) {
        const auto& entry = table->hash.itemAt(hashIndex++);
        if (!entry.second.isNil()) {
            key = entry.first.value();
            value = entry.second;
            return true;
        }
    }
    while (!owedKeys.empty()) {
        const uint32_t index = owedKeys.back();
        owedKeys.pop_back();
        if (table->hasSlotFor(index) && visitIndex(index, key, value)) {
            return true;
        }
    }
    return false;
}

bool TableWalk::visitIndex(uint32_t index, Value& key, Value& value) {
    const Value& slot = table->slotFor(index);
    if (slot.isNil()) {
        return false;
    }
    key = Value::ofSize(index);
    value = slot;
    return true;
}

void TableWalk::noteMoveToArray(Table& table, size_t hashPosition, uint32_t index) {
    for (TableWalk* walk = table.walks; walk; walk = walk->nextWalk) {
        const bool wasAhead = hashPosition >= walk->hashIndex && hashPosition < walk->hashEnd;
        if (wasAhead && index <= walk->arrayIndex) {
            walk->owedKeys.push_back(index);
        }
    }
}

} // namespace korvel::lua
