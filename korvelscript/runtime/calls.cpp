// Calling a function value, and `pcall`.
#include "korvelscript/frontend/bytecode_run.h"
#include "korvelscript/runtime/call_guards.h"
#include "runtime/support/guards.h"

namespace {

// Split off as cold and never returning, so that the callers' normal path carries none of the work
// of building the message.
[[noreturn, gnu::cold]] void throwNotCallable(const Variable& callee) {
    throwRuntimeError("Attempted to call a non-function value of type ", KorvelScript::typeName(callee.type));
}

// A call that a soft error has cut short gives nil.
template <class Call>
inline Variable countedCall(KorvelScript& script, Call call) {
    // The guard outlives the test below, so shouldAbortForSoftRaisedError is asked while this
    // call's depth guard is still in force.
    const CallDepthGuard depth(script);
    Variable result = call();
    if (script.shouldAbortForSoftRaisedError()) {
        result.setNil();
    }
    return result;
}

// The functions below, and the ways into a script's function, hold the callable, as its body may overwrite
// the only variable that has it.

[[gnu::noinline]] Variable invokeNative(KorvelScript& script, const CallablePtr& callee, Arguments args) {
    const CallablePtr callable = callee;
    return countedCall(script, [&] {
        // A builtin reads the caller's arguments in place; another native function gets a new
        // vector made from them.
        return callable->builtinId != BuiltinId::None
                   ? script.dispatchBuiltinFast(callable->builtinId, args.data(), args.size())
                   : callable->nativeFunction(kv::vector<Variable>(args.begin(), args.end()));
    });
}

// The body does not run here, so there is no countedCall. Outside a coroutine's turn
// startCoroutine only schedules and the caller gets an empty Variable; within one it throws, and
// the return is not reached.
[[gnu::noinline]] Variable invokeDecay(KorvelScript& script, const CallablePtr& callee, Arguments args) {
    script.startCoroutine(callee, args);
    return {};
}

[[gnu::noinline]] Variable interpretBody(KorvelScript& script, const ScriptCallable& callable,
                                         BlockSignal& signal) {
    // Lines are indexed by their place in the whole range, so a body starts at bodyLines.begin,
    // not at 0.
    size_t index = callable.bodyLines.begin;
    return script.executeParsedBlock(callable.bodyLines, index, signal);
}

inline Variable runBody(KorvelScript& script, const ScriptCallable& callable, Arguments args) {
    // Tested before the frame guard is made, so a refused call has no frame to undo.
    require(!callable.isLoadedChunk || args.empty(), "Loaded script chunks do not accept call arguments");
    const FrameCallGuard call(script, callable, args);
    BlockSignal signal = BlockSignal::None;
    Variable result = callable.program
                          ? executeBytecodeChunk(script, callable.program, *callable.bodyChunk, signal)
                          : interpretBody(script, callable, signal);
    // A break that gets this far found no loop in the function. It is an error here, as it must
    // not end a loop of the caller.
    require(signal != BlockSignal::Break, kStrayBreak);
    return result;
}

// False when the callee's guard has failed; any other failure is a soft error or is thrown.
bool invokeUnderProtection(KorvelScript& script, const Variable& callee, Arguments args, Variable& outcome) {
    bool ok = true;
    if (!givesOneFastValue(callee)) {
        // This path leaves ok true even after a soft error; invokeProtected finds that error by
        // its own test.
        outcome = script.invokeCallableFast(callee, args.data(), args.size());
    } else if (const FastScalarValue scalar =
                   script.tryEvaluateProtectedFastCallableScalar(callee.callablePtr(), args, ok, outcome)) {
        // Skipped when no scalar comes back: outcome then already has the value, or the message of
        // the guard that set ok to false.
        assignFastScalarToVariable(outcome, scalar);
    }
    return ok;
}

} // namespace

[[gnu::noinline]] Variable KorvelScript::invokeBuiltin(BuiltinBody body, Arguments args) {
    return countedCall(*this, [&] { return (this->*body)(args); });
}

[[gnu::noinline]] Variable KorvelScript::invokeFast(const CallablePtr& callee, Arguments args) {
    const CallablePtr callable = callee;
    return countedCall(*this, [&] { return invokeInFastMode(*callable, args); });
}

// The frame guard is local to runBody, so the frame is gone before countedCall tests for a soft
// error, while the depth guard still holds.
[[gnu::noinline]] Variable KorvelScript::invokeInFrame(const CallablePtr& callee, Arguments args) {
    const CallablePtr callable = callee;
    return countedCall(*this, [&] { return runBody(*this, *callable, args); });
}

// Whatever is not native is started as a coroutine without a look at isDecay, so an ordinary
// script function must not be sent here.
[[gnu::noinline]] Variable KorvelScript::invokeRareCallable(const Variable& callee, Arguments args) {
    if (!callee.isFunction()) {
        throwNotCallable(callee);
    }
    const CallablePtr& callable = callee.callablePtr();
    return callable->isNative ? invokeNative(*this, callable, args) : invokeDecay(*this, callable, args);
}

Variable KorvelScript::invokeCallable(const Variable& callee, const kv::vector<Variable>& args) {
    return invokeCallableFast(callee, args.data(), args.size());
}

bool KorvelScript::invokeProtected(Arguments args, Variable& outcome) {
    // Outside the try, so a pcall without arguments throws to its caller instead of returning
    // false.
    require(!args.empty(), "pcall requires a callable value");
    // raiseScriptErrorSoft stamps an error with the innermost depth on this stack. If pcall runs
    // at depth 5 and the error is raised at depth 8, it is stamped 5, and only the pcall at depth
    // 5 takes it.
    const kv::ScopedPush protection(protectedCallDepths, callDepth);
    const auto errorIsPendingHere = [&] {
        return softRaisedErrorPending && softRaisedErrorDepth == callDepth;
    };
    try {
        const bool ok = invokeUnderProtection(*this, args[0], args.subspan(1), outcome);
        if (!errorIsPendingHere()) {
            return ok;
        }
        // The soft error replaces any value the call left, and its message must be read before the
        // clearing below empties it.
        outcome = Variable(softRaisedErrorMessage);
    } catch (const kv::exception& error) {
        outcome = Variable::makeString(error.what());
    }
    // Reached from the catch too: an exception can arrive while a soft error is pending, and a
    // flag left set would cut short the code after pcall.
    if (errorIsPendingHere()) {
        clearSoftRaisedError();
    }
    return false;
}

Variable KorvelScript::pcallFunctionFast(const Variable* args, size_t argc) {
    Variable outcome;
    // outcome is filled while the flag is worked out, so it is good to read only after this line.
    kv::vector<Variable> results = {Variable::makeBool(invokeProtected({args, argc}, outcome))};
    // A nil outcome adds nothing: a function that returns nil gives just true, one that returns 7
    // gives true, 7.
    if (!outcome.isNil()) {
        const Arguments values = spreadOf(outcome);
        results.append(values.begin(), values.end());
    }
    return Variable::makeMulti(std::move(results));
}
