// The loops, for the executors that run one to its end. Each takes a `pass`, which runs the body once and
// says how that ended, and answers Return if a pass returned and None otherwise.
//
// A coroutine leaves a loop after every statement, so it takes only the heads from here.
#pragma once

#include "korvelscript/frontend/loop_items.h"
#include "korvelscript/frontend/statements.h"

#include <optional>

// Whether a pass that ended with this signal is the loop's last.
inline bool endsLoop(const KorvelScript& script, BlockSignal signal) {
    return signal != BlockSignal::None || script.shouldAbortForSoftRaisedError();
}

inline BlockSignal signalAfterLoop(BlockSignal lastPass) {
    return lastPass == BlockSignal::Break ? BlockSignal::None : lastPass;
}

// `fetch` gives the line with the condition.
template <class Fetch, class Pass>
inline BlockSignal runWhileLoop(KorvelScript& script, Fetch fetch, Pass pass) {
    while (evaluateLineCondition(script, fetch(), kAfterWhileCondition) &&
           !script.shouldAbortForSoftRaisedError()) {
        if (const BlockSignal signal = pass(); endsLoop(script, signal)) {
            return signalAfterLoop(signal);
        }
    }
    return BlockSignal::None;
}

template <class Fetch, class Pass>
inline BlockSignal runRepeatLoop(KorvelScript& script, Fetch fetch, Pass pass) {
    do {
        if (const BlockSignal signal = pass(); endsLoop(script, signal)) {
            return signalAfterLoop(signal);
        }
    } while (!evaluateUntilCondition(script, fetch()) && !script.shouldAbortForSoftRaisedError());
    return BlockSignal::None;
}

// ---- for i = start, limit, step ----

// It counts in 64 bits, so a loop up to the largest int ends instead of wrapping round.
struct LoopCounter {
    Name* variable = nullptr;
    int64_t current = 0;
    int32_t limit = 0;
    int32_t step = 1;

    bool inRange() const { return step > 0 ? current <= limit : current >= limit; }
    int32_t value() const { return static_cast<int32_t>(current); }
    void advance() { current += step; }
};

enum class Clauses : uint8_t { Compiled, FromTokens };

// Empty when a soft error has cut it short.
std::optional<LoopCounter> evaluateNumericForHead(KorvelScript& script, const Statement& line,
                                                  Clauses clauses);

template <class Pass>
inline BlockSignal runNumericFor(KorvelScript& script, const Statement& line, Clauses clauses, Pass pass) {
    const std::optional<LoopCounter> head = evaluateNumericForHead(script, line, clauses);
    if (!head) {
        return BlockSignal::None;
    }
    const FrameScopeGuard frame(script.scopes);
    Variable& variable = script.scopes.declareInFrame(*head->variable);
    for (LoopCounter counter = *head; counter.inRange(); counter.advance()) {
        variable.setInt(counter.value());
        if (const BlockSignal signal = pass(); endsLoop(script, signal)) {
            return signalAfterLoop(signal);
        }
    }
    return BlockSignal::None;
}

// ---- for names in iterator ----

// The names as the line was prepared with them or, when it has none, as they are read into `read` now.
const LoopVariables& loopVariablesOf(KorvelScript& script, const Statement& line, LoopVariables& read);
LoopVariables readLoopVariables(KorvelScript& script, const Statement& line);

// Each executor has its own rule for when `pairs` and `ipairs` are walked directly.
Iteration evaluateCompiledIterator(KorvelScript& script, const Statement& line, const Token* first);
Iteration evaluateTokenIterator(KorvelScript& script, const Token* first);
Iteration evaluateCoroutineIterator(KorvelScript& script, const Statement& line, const Token* first);

// Inlined, so that a loop is one frame under the calls in its body.
template <class Pass>
[[gnu::always_inline]] inline BlockSignal runGenericFor(KorvelScript& script, const kv::vector<Name*>& names,
                                                        const Iteration& iteration, Pass pass) {
    if (script.shouldAbortForSoftRaisedError()) {
        return BlockSignal::None;
    }
    for (LoopItems items(script, names, iteration); items.bindNext();) {
        if (const BlockSignal signal = pass(); endsLoop(script, signal)) {
            return signalAfterLoop(signal);
        }
    }
    return BlockSignal::None;
}
