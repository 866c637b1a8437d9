#include "korvelscript/frontend/loop_items.h"

#include "korvelscript/library/string_bytes.h"

// Not inlined, so that what it needs for a moment is no part of the stack that the loop's body runs on.
[[gnu::noinline]] LoopItems::LoopItems(KorvelScript& interpreter, const kv::vector<Name*>& variables,
                                       const Iteration& iteration)
    : script(interpreter), frame(script.scopes), names(variables), subject(iteration.subject) {
    switch (iteration.form) {
    case Iteration::Form::Pairs:
        require(subject.isContainer(), "pairs(container) expects an array or table");
        step = subject.isArray() ? &LoopItems::nextOfArray : &LoopItems::nextKey;
        if (subject.isTable()) {
            keyPlace = keys.emplace(script.snapshotKeys(subject.tablePtr())).first();
        }
        break;
    case Iteration::Form::Ipairs:
        require(subject.isContainer(), "ipairs(container) expects an array or table");
        step = subject.isArray() ? &LoopItems::nextOfArray : &LoopItems::nextNumberedKey;
        initialCount = script.arrayLength(subject);
        break;
    case Iteration::Form::Matches:
        step = &LoopItems::nextMatch;
        matches = kv::unique_ptr<PatternMatches>(new PatternMatches(script.gmatchMatches(subject.asArray())));
        break;
    case Iteration::Form::Bytes:
        step = &LoopItems::nextByte;
        bytes = stringByteRange(subject.asArray());
        break;
    case Iteration::Form::Elements:
        require(subject.isArray(), "generic for loops expect an array iterator");
        step = &LoopItems::nextElement;
        initialCount = subject.asArray().size();
        break;
    }
}

// Elements that the body appends are visited.
bool LoopItems::nextOfArray() {
    if (position >= subject.asArray().size()) {
        return false;
    }
    const Variable& element = subject.asArray()[position++];
    bindPair(Variable::makeCount(position), element);
    return true;
}

// Keys that the body removes are skipped, and those that it adds are not seen.
bool LoopItems::nextKey() {
    while (!keyPlace.empty()) {
        const KeyOrder::Key& key = keyPlace.front();
        keyPlace = keys->after(keyPlace);
        if (const Variable* value = subject.asTable().lookup(key.text)) {
            bindPair(key.value, *value);
            return true;
        }
    }
    return false;
}

// The first key that the body has removed ends the loop.
bool LoopItems::nextNumberedKey() {
    const auto key = static_cast<int32_t>(++position);
    const Variable* value = position <= initialCount ? findNumberedEntry(subject.asTable(), key) : nullptr;
    if (value != nullptr) {
        bindPair(Variable::makeInt(key), *value);
    }
    return value != nullptr;
}

bool LoopItems::nextMatch() {
    const std::optional<kv::string_view> match = matches->next();
    if (match) {
        bindPair(Variable::makeCount(++position), Variable::makeString(*match));
    }
    return match.has_value();
}

bool LoopItems::nextByte() {
    if (position >= bytes.size()) {
        return false;
    }
    const auto byte = static_cast<uint8_t>(bytes[position++]);
    bindPair(Variable::makeCount(position), Variable::makeInt(byte));
    return true;
}

// Only the positions that there were at the start. A lone name takes the element as it is, and several take
// an element that is an array apart.
bool LoopItems::nextElement() {
    if (position >= initialCount || position >= subject.asArray().size()) {
        return false;
    }
    const Variable& element = subject.asArray()[position++];
    if (names.size() == 1) {
        script.scopes.declareInFrame(*names[0]) = element;
        return true;
    }
    bindEach(element.isArray() ? Arguments(element.asArray()) : Arguments(&element, 1));
    return true;
}

// A lone name receives both, as an array.
inline void LoopItems::bindPair(const Variable& key, const Variable& value) {
    if (names.size() == 1) {
        bind(0, Variable::makeArray(key, value));
        return;
    }
    bindEach({}, 2);
    bind(1, value);
    bind(0, key);
}

// Names are bound from the last to the first, so that of two alike the first counts.
inline void LoopItems::bindEach(Arguments values, size_t first) {
    for (size_t i = names.size(); i-- > first;) {
        bind(i, valueAt(values, i));
    }
}

inline void LoopItems::bind(size_t index, Variable value) {
    script.scopes.declareInFrame(*names[index]) = std::move(value);
}
