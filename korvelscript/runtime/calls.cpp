// Calling a function value, and `pcall`.
#include "korvelscript/frontend/statements.h"
#include "korvelscript/runtime/call_guards.h"
#include "runtime/support/guards.h"

namespace {

[[noreturn, gnu::cold]] void throwNotCallable(const Variable& callee) {
    throwRuntimeError("Attempted to call a non-function value of type ", KorvelScript::typeName(callee.type));
}

[[gnu::noinline]] Variable invokeNativeFunction(KorvelScript& script, CallablePtr callable, Arguments args) {
    if (callable->builtinId != BuiltinId::None) {
        return script.dispatchBuiltinFast(callable->builtinId, args.data(), args.size());
    }
    return callable->nativeFunction(kv::vector<Variable>(args.begin(), args.end()));
}

Variable interpretBody(KorvelScript& script, const ScriptCallable& callable, BlockSignal& signal) {
    size_t index = callable.bodyLines.begin;
    return script.executeParsedBlock(callable.bodyLines, index, signal);
}

Variable runBody(KorvelScript& script, const ScriptCallable& callable, Arguments args) {
    require(!callable.isLoadedChunk || args.empty(), "Loaded script chunks do not accept call arguments");
    const FrameCallGuard call(script, callable, args);
    BlockSignal signal = BlockSignal::None;
    Variable result = callable.program
                          ? script.executeBytecodeChunk(callable.program, callable.bodyChunk, signal)
                          : interpretBody(script, callable, signal);
    require(signal != BlockSignal::Break, kStrayBreak);
    return result;
}

// The function is held here, as its body may overwrite the only variable that has it.
Variable invokeScriptFunction(KorvelScript& script, const CallablePtr callable, Arguments args) {
    if (callable->isDecay) [[unlikely]] {
        script.startCoroutine(callable, args);
        return {};
    }
    if (callable->fastBodyMode != FastBodyMode::None) {
        return script.invokeInFastMode(*callable, args);
    }
    return runBody(script, *callable, args);
}

Variable dispatchCall(KorvelScript& script, const CallablePtr& callable, Arguments args) {
    if (callable->builtinBody != nullptr) {
        return (script.*callable->builtinBody)(args);
    }
    return callable->isNative ? invokeNativeFunction(script, callable, args)
                              : invokeScriptFunction(script, callable, args);
}

// False when the callee's guard has failed; any other failure is a soft error or is thrown.
bool invokeUnderProtection(KorvelScript& script, const Variable& callee, Arguments args, Variable& outcome) {
    bool ok = true;
    if (!givesOneFastValue(callee)) {
        outcome = script.invokeCallableFast(callee, args.data(), args.size());
    } else if (const FastScalarValue scalar =
                   script.tryEvaluateProtectedFastCallableScalar(callee.callablePtr(), args, ok, outcome)) {
        assignFastScalarToVariable(outcome, scalar);
    }
    return ok;
}

} // namespace

Variable KorvelScript::invokeCallableFast(const Variable& callee, const Variable* args, size_t argc) {
    const CallDepthGuard depth(*this);
    if (!callee.isFunction()) {
        throwNotCallable(callee);
    }
    Variable result = dispatchCall(*this, callee.callablePtr(), {args, argc});
    if (shouldAbortForSoftRaisedError()) {
        result.setNil();
    }
    return result;
}

Variable KorvelScript::invokeCallable(const Variable& callee, const kv::vector<Variable>& args) {
    return invokeCallableFast(callee, args.data(), args.size());
}

bool KorvelScript::invokeProtected(Arguments args, Variable& outcome) {
    require(!args.empty(), "pcall requires a callable value");
    const kv::ScopedPush protection(protectedCallDepths, callDepth);
    const auto errorIsPendingHere = [&] {
        return softRaisedErrorPending && softRaisedErrorDepth == callDepth;
    };
    try {
        const bool ok = invokeUnderProtection(*this, args[0], args.subspan(1), outcome);
        if (!errorIsPendingHere()) {
            return ok;
        }
        outcome = Variable(softRaisedErrorMessage);
    } catch (const kv::exception& error) {
        outcome = Variable::makeString(error.what());
    }
    if (errorIsPendingHere()) {
        clearSoftRaisedError();
    }
    return false;
}

Variable KorvelScript::pcallFunctionFast(const Variable* args, size_t argc) {
    Variable outcome;
    kv::vector<Variable> results = {Variable::makeBool(invokeProtected({args, argc}, outcome))};
    if (!outcome.isNil()) {
        const Arguments values = spreadOf(outcome);
        results.append(values.begin(), values.end());
    }
    return Variable::makeMulti(std::move(results));
}
