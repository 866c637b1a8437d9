#include "korvellua/runtime/iterator.h"

namespace korvel::lua {

IteratorPtr IteratorState::makeList(kv::vector<Value> items) {
    auto iterator = kv::make_shared<IteratorState>(Kind::List);
    iterator->limit = static_cast<uint32_t>(items.size());
    iterator->items = std::move(items);
    return iterator;
}

IteratorPtr IteratorState::makePairs(const TablePtr& table) {
    auto iterator = kv::make_shared<IteratorState>(Kind::Pairs);
    iterator->walk.emplace(table);
    return iterator;
}

IteratorPtr IteratorState::makeIpairs(const TablePtr& table) {
    auto iterator = kv::make_shared<IteratorState>(Kind::Ipairs);
    iterator->limit = tableSequenceLength(*table);
    iterator->table = table;
    return iterator;
}

} // namespace korvel::lua
