// The arguments of a call are evaluated straight into a stack environment, the frame. A native function sees
// its slots as a span, and a script function goes on to run in it.
#include "korvellua/runtime/calls.h"

#include "korvellua/runtime/indexing.h"
#include "korvellua/runtime/operands.h"
#include "korvellua/runtime/statements.h"

namespace korvel::lua {
namespace {

[[noreturn, gnu::cold]] void failEmptyFunction(uint32_t line) {
    failRuntime(line, "attempt to call an empty function");
}

[[gnu::always_inline]] inline const LuaFunctionHandle& requireCallable(const Value& callee, uint32_t line) {
    if (!callee.isFunction()) {
        failRuntime(line, "attempt to call a ", describeValueType(callee), " value");
    }
    if (!callee.get<FunctionPtr>()) {
        failEmptyFunction(line);
    }
    return *callee.get<FunctionPtr>();
}

[[gnu::always_inline]] inline MultiValue callNative(const LuaFunctionHandle& handle, Environment& frame,
                                                    uint32_t line) {
    if (!handle.native) {
        failEmptyFunction(line);
    }
    return handle.native(*frame.interpreter.owner, frame.slots, line);
}

[[gnu::always_inline]] inline void callScript(const LuaFunctionHandle& handle, Environment& frame, uint32_t line,
                                              ValueList& results) {
    const auto deeper = frame.interpreter.enterCall(line);
    const FunctionExpr& function = *handle.function;
    frame.slots.truncate(static_cast<uint32_t>(function.parameters.size()));
    frame.slots.padWithNil(function.slotCount);
    frame.parentPointer = &*handle.closure;
    if (blamingLine(line, [&] { return executeBlock(function, frame, results); }) == Flow::Break) {
        throw BreakSignal{frame.interpreter.breakLine};
    }
}

[[gnu::always_inline]] inline void callHandle(const LuaFunctionHandle& handle, Environment& frame, uint32_t line,
                                              ValueList& results) {
    if (handle.kind == LuaFunctionHandle::Kind::Script) {
        callScript(handle, frame, line, results);
    } else {
        MultiValue returned = callNative(handle, frame, line);
        results.pushMoved(returned);
    }
}

// The receiver becomes the first argument.
[[gnu::noinline]] Value evaluateMethod(const CallExpr& call, Environment* env, ValueList& arguments) {
    const Value& receiver = arguments.pushMade([&] { return evaluateExpression(*call.receiver, env); });
    return indexValue(receiver, call.methodName, call.line, env);
}

// Fills the frame and returns the callee. The caller holds on to that, as a function may overwrite its own name.
[[gnu::always_inline]] inline Value prepareCall(const CallExpr& call, Environment* env, Environment& frame) {
    requireStack(call.line);
    Value callee = call.receiver ? evaluateMethod(call, env, frame.slots) : evaluateExpression(*call.callee, env);
    evaluateExpressionList(call.arguments, env, frame.slots);
    return callee;
}

[[gnu::always_inline]] inline Value evaluateCall(const CallExpr& call, Environment* env) {
    Environment frame(env->interpreter);
    const Value callee = prepareCall(call, env, frame);
    const LuaFunctionHandle& handle = requireCallable(callee, call.line);
    if (handle.kind == LuaFunctionHandle::Kind::Native) {
        return firstOrNil(callNative(handle, frame, call.line));
    }
    MultiValue results;
    callScript(handle, frame, call.line, results);
    return firstOrNil(std::move(results));
}

} // namespace

[[gnu::noinline]] void callValue(const CallExpr& call, Environment* env, ValueList& results) {
    Environment frame(env->interpreter);
    const Value callee = prepareCall(call, env, frame);
    callHandle(requireCallable(callee, call.line), frame, call.line, results);
}

void callValue(LuaVM::Impl& interpreter, const Value& callee, ValueSpan arguments, uint32_t line,
               ValueList& results) {
    requireStack(line);
    Environment frame(interpreter);
    frame.slots.pushCopies(arguments);
    callHandle(requireCallable(callee, line), frame, line, results);
}

Value makeScriptFunction(const kv::string& name, const FunctionExpr& function, Environment* env) {
    auto handle = kv::make_shared<LuaFunctionHandle>();
    handle->kind = LuaFunctionHandle::Kind::Script;
    handle->name = name;
    handle->function = kv::shared_ptr<const FunctionExpr>::sharing(function);
    handle->closure = requireSharedEnvironment(env);
    if (!handle->closure) {
        throw kv::runtime_error("attempted to capture a non-owning KorvelLua environment");
    }
    return handle;
}

const Evaluator* chooseCall(const CallExpr&) {
    return &kEvaluatorOf<Computed<CallExpr, evaluateCall>>;
}

} // namespace korvel::lua
