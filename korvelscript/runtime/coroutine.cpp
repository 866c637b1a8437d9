// Scheduling. There is at most one coroutine, and starting another ends it.
#include "korvelscript/runtime/coroutine.h"

#include "runtime/support/guards.h"

namespace {

using CoroutineState = KorvelScript::CoroutineState;

kv::shared_ptr<CoroutineState> createCoroutineState(const CallablePtr& callable, Arguments args) {
    const auto state = kv::make_shared<CoroutineState>();
    state->callable = callable;
    state->arguments.append(args.begin(), args.end());
    return state;
}

// For the length of a turn, the interpreter has the coroutine's context and quotes nothing of the program.
class TurnContext {
public:
    TurnContext(KorvelScript& interpreter, CoroutineState& coroutine)
        : script(interpreter), state(coroutine), inTurn(script.inCoroutineTurn, true),
          lineIndex(script.currentLineIndex, 0) {
        exchange();
    }
    ~TurnContext() {
        script.currentLine = nullptr;
        exchange();
    }

private:
    void exchange() {
        script.scopes.swap(state.scopes);
        script.scriptDirectoryStack.swap(state.scriptDirectoryStack);
        script.scriptPathStack.swap(state.scriptPathStack);
        ++script.locationChanges;
        script.varargsStack.swap(state.varargsStack);
        std::swap(script.callDepth, state.callDepth);
        script.protectedCallDepths.swap(state.protectedCallDepths);
        std::swap(script.softRaisedErrorPending, state.softRaisedErrorPending);
        std::swap(script.softRaisedErrorDepth, state.softRaisedErrorDepth);
        std::swap(script.softRaisedErrorMessage, state.softRaisedErrorMessage);
        std::swap(script.currentLine, script.interruptedLine);
        script.currentToken = nullptr;
    }

    KorvelScript& script;
    CoroutineState& state;
    const kv::ScopedValue<bool> inTurn;
    const kv::ScopedValue<uint32_t> lineIndex;
};

// The coroutine that is to have the next turn, if any.
kv::shared_ptr<CoroutineState> takeTurn(KorvelScript& script, const kv::shared_ptr<CoroutineState>& state) {
    const TurnContext context(script, *state);
    try {
        const bool finished = script.executeCoroutineTurn(*state);
        if (!script.coroutineSwitchRequested) {
            return finished ? nullptr : state;
        }
    } catch (const CoroutineTerminated&) {
    } catch (const kv::exception& error) {
        script.rethrowAsReport(error, "script");
    }
    return script.pendingCoroutine;
}

} // namespace

void KorvelScript::startCoroutine(const CallablePtr& callable, Arguments args) {
    if (!inCoroutineTurn) {
        scheduledCoroutine = createCoroutineState(callable, args);
        return;
    }
    pendingCoroutine = createCoroutineState(callable, args);
    coroutineSwitchRequested = true;
    throw CoroutineTerminated();
}

// An error in a coroutine ends it without a word.
void KorvelScript::serviceScheduledCoroutineTurnNoThrow() noexcept {
    try {
        serviceScheduledCoroutineTurn();
    } catch (...) {
    }
}

// The coroutine is off the schedule while it runs, so one that fails stays off.
void KorvelScript::serviceScheduledCoroutineTurn() {
    if (!scheduledCoroutine || inCoroutineTurn) {
        return;
    }
    const kv::shared_ptr<CoroutineState> running = std::move(scheduledCoroutine);
    const kv::ScopeExit settle([&] {
        coroutineSwitchRequested = false;
        pendingCoroutine.reset();
    });
    scheduledCoroutine = takeTurn(*this, running);
}
