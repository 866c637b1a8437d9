#include "korvellua/runtime/iterator.h"

namespace korvel::lua {

IteratorPtr IteratorState::makeList(kv::vector<Value> items) {
    auto iterator = kv::make_shared<IteratorState>(Kind::List);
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
    iterator->sequence.emplace(table);
    return iterator;
}

} // namespace korvel::lua
