#include "korvelscript/frontend/element_lookup.h"

// The table takes a constant key for its own, equal one, so that it is recognised at once the next time.
Variable* searchEntry(Table& table, const kv::string& text, const Expression& key) {
    const size_t position = table.positionOf(text);
    if (position == table.endPosition()) {
        return nullptr;
    }
    key.entryHint = static_cast<uint32_t>(position);
    if (key.kind == FastExprNodeKind::String) {
        table.itemAt(position).first = text;
    }
    return &table.itemAt(position).second;
}
