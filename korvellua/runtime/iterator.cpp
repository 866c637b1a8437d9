#include "korvellua/runtime/iterator.h"

namespace korvel::lua {

IteratorPtr IteratorState::makeList(kv::vector<Value> items) {
    auto iterator = kv::make_shared<IteratorState>(Kind::List);
    iterator->limit = static_cast<uint32_t>(items.size());
    iterator->items = std::move(items);
    return iterator;
}

IteratorState::IteratorState(Kind kind, const TablePtr& walked) : kind(kind) {
    if (kind == Kind::Pairs) {
        walk.emplace(walked);
    } else {
        limit = tableSequenceLength(*walked);
        table = walked;
    }
}

IteratorPtr IteratorState::makePairs(const TablePtr& table) {
    return kv::make_shared<IteratorState>(Kind::Pairs, table);
}

IteratorPtr IteratorState::makeIpairs(const TablePtr& table) {
    return kv::make_shared<IteratorState>(Kind::Ipairs, table);
}

} // namespace korvel::lua
