// Walking what a generic `for` iterates over. The body may change the container, so every step looks at it
// afresh and nothing points into it while a pass runs.
#pragma once

#include "korvelscript/korvelscript.h"

#include <optional>

// What a generic `for` walks. Only the last form has an array to walk; the others spare making one.
struct Iteration {
    enum class Form : uint8_t { Pairs, Ipairs, Matches, Bytes, Elements };

    Form form = Form::Elements;
    Variable subject; // for Matches and Bytes, an array of the arguments of `gmatch` or `byte`
};

// Keeps the loop's frame scope open for as long as it lives.
class LoopItems {
public:
    LoopItems(KorvelScript& interpreter, const kv::vector<Name*>& variables, const Iteration& iteration);

    // Gives the variables their values for the next pass; false when there is none.
    bool bindNext() { return (this->*step)(); }

private:
    bool nextOfArray();
    bool nextKey();
    bool nextNumberedKey();
    bool nextMatch();
    bool nextByte();
    bool nextElement();

    void bindPair(const Variable& key, const Variable& value);
    void bindEach(Arguments values, size_t first = 0);
    void bind(size_t index, Variable value);

    KorvelScript& script;
    const FrameScopeGuard frame;
    const kv::vector<Name*>& names;
    const Variable& subject;
    bool (LoopItems::*step)() = nullptr;

    size_t position = 0;
    size_t initialCount = 0; // of elements or numbered keys
    std::optional<KeyOrder> keys;
    KeyOrder::Place keyPlace;
    kv::unique_ptr<PatternMatches> matches;
    kv::string_view bytes;
};
