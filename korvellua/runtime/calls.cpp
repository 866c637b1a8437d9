// Calls. The arguments are evaluated straight into a stack environment, the frame. A native function sees its
// slots as a span, and most script functions simply go on to run in it.
#include "korvellua/runtime/execute.h"

namespace korvel::lua {
namespace {

[[gnu::always_inline]] inline const LuaFunctionHandle& requireCallable(const Value& callee, uint32_t line) {
    if (!callee.isFunction()) {
        failRuntime(line, "attempt to call a ", describeValueType(callee), " value");
    }
    if (!callee.get<FunctionPtr>()) {
        failRuntime(line, "attempt to call an empty function");
    }
    return *callee.get<FunctionPtr>();
}

} // namespace

[[gnu::always_inline]] inline void LuaVM::Impl::callHandle(const LuaFunctionHandle& handle,
                                                           Environment& frame, uint32_t line,
                                                           ValueList& results) {
    if (handle.kind == LuaFunctionHandle::Kind::Native) {
        if (!handle.native) {
            failRuntime(line, "attempt to call an empty function");
        }
        MultiValue returned = handle.native(*owner, frame.slots, line);
        results.pushMoved(returned);
        return;
    }
    const auto deeper = enterCall(line);
    const FunctionExpr& function = *handle.function;
    frame.slots.truncate(static_cast<uint32_t>(function.parameters.size()));
    frame.slots.padWithNil(function.slotCount);
    frame.parentPointer = &*handle.closure;
    const Flow flow = blamingLine(
        line, [&]() __attribute__((always_inline)) { return executeBlock(function, frame, results); });
    if (flow == Flow::Break) {
        throw BreakSignal{breakLine};
    }
}

// The callee is held for the length of the call, since a function may overwrite its own name.
[[gnu::always_inline]] inline void LuaVM::Impl::performCall(const CallExpr& call, Environment* env,
                                                            ValueList& results) {
    requireStack(call.line);
    Environment frame;
    const Value callee =
        call.receiver ? evaluateMethod(call, env, frame.slots) : evaluateExpression(*call.callee, env);
    evaluateExpressionList(call.arguments, env, frame.slots);
    callHandle(requireCallable(callee, call.line), frame, call.line, results);
}

// The receiver becomes the first argument.
[[gnu::noinline]] Value LuaVM::Impl::evaluateMethod(const CallExpr& call, Environment* env,
                                                    ValueList& arguments) {
    arguments.push(evaluateExpression(*call.receiver, env));
    Value temporary;
    return indexValue(arguments[0], call.methodName, call.line, temporary);
}

[[gnu::noinline]] Value LuaVM::Impl::evaluateCall(const CallExpr& call, Environment* env) {
    MultiValue results;
    performCall(call, env, results);
    return firstOrNil(std::move(results));
}

[[gnu::noinline]] void LuaVM::Impl::callValue(const CallExpr& call, Environment* env, ValueList& results) {
    performCall(call, env, results);
}

[[gnu::noinline]] void LuaVM::Impl::callValue(const Value& callee, ValueSpan arguments, uint32_t line,
                                              ValueList& results) {
    requireStack(line);
    Environment frame;
    frame.slots.pushCopies(arguments);
    callHandle(requireCallable(callee, line), frame, line, results);
}

[[gnu::noinline]] Value LuaVM::Impl::makeScriptFunction(const kv::string& name, const FunctionExpr& function,
                                                        Environment* env) {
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

} // namespace korvel::lua
