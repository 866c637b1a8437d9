// The arguments of a call are evaluated straight into a stack environment, the frame. A native function sees
// its slots as a span, and a script function goes on to run in it.
#include "korvellua/runtime/calls.h"

#include "korvellua/library/library.h"
#include "korvellua/runtime/indexing.h"
#include "korvellua/runtime/operands.h"
#include "korvellua/runtime/statements.h"

#include <array>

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
    if (const LibraryCallable* library = handle.native.target<LibraryCallable>()) [[likely]] {
        return callLibraryFunction(*library->function, frame.interpreter, frame.slots, line);
    }
    if (!handle.native) {
        failEmptyFunction(line);
    }
    return handle.native(*frame.interpreter.owner, frame.slots, line);
}

// A library function called from a routine that is mostly for script functions, whose frame should not grow
// by the library's.
[[gnu::noinline]] Value callLibraryOutOfLine(const LibraryFunction& function, LuaVM::Impl& interpreter,
                                             ValueSpan arguments, uint32_t line) {
    return callLibraryFunctionForOne(function, interpreter, arguments, line);
}

// For a call whose value is one operand: a library function then hands back its value without a list.
[[gnu::always_inline]] inline Value callNativeForOne(const LuaFunctionHandle& handle, Environment& frame,
                                                     uint32_t line) {
    if (const LibraryCallable* library = handle.native.target<LibraryCallable>()) [[likely]] {
        return callLibraryOutOfLine(*library->function, frame.interpreter, frame.slots, line);
    }
    return firstOrNil(callNative(handle, frame, line));
}

// The frame of a script function holds its parameters, and room for its locals, once its arguments are in.
[[gnu::always_inline]] inline const FunctionExpr& enterFrame(const LuaFunctionHandle& handle,
                                                             Environment& frame) {
    const FunctionExpr& function = *handle.function;
    frame.slots.resize(static_cast<uint32_t>(function.parameters.size()));
    frame.slots.resize(function.slotCount, frame.interpreter.valueStack);
    frame.parentPointer = &*handle.closure;
    return function;
}

[[gnu::always_inline]] inline Flow callScript(const LuaFunctionHandle& handle, Environment& frame,
                                              uint32_t line, ValueList& results) {
    const auto deeper = frame.interpreter.enterCall(line);
    const FunctionExpr& function = enterFrame(handle, frame);
    return blamingLine(line, [&] { return executeBlock(function, frame, results); });
}

// The same for one value: the first of the results, or nil. A body that only returns a value has it
// evaluated in the frame, as its `return` would. The other bodies keep the straight way through: on the
// workloads they lost more by the branch than the short ones lost by taking it. The routine is made part of
// the call, as its frame is; both compilers take the attribute on a lambda in this spelling.
[[gnu::always_inline]] inline Value callScriptForValue(const LuaFunctionHandle& handle, Environment& frame,
                                                       uint32_t line) {
    const auto deeper = frame.interpreter.enterCall(line);
    const FunctionExpr& function = enterFrame(handle, frame);
    return blamingLine(
        line, [&]() __attribute__((always_inline)) {
            if (function.onlyResult) [[unlikely]] {
                return evaluateExpression(*function.onlyResult, &frame);
            }
            MultiValue results;
            endFlow(executeBlock(function, frame, results), frame.interpreter, results);
            return firstOrNil(std::move(results));
        });
}

[[gnu::always_inline]] inline Flow callHandle(const LuaFunctionHandle& handle, Environment& frame,
                                              uint32_t line, ValueList& results) {
    if (handle.kind == LuaFunctionHandle::Kind::Script) {
        return callScript(handle, frame, line, results);
    }
    MultiValue returned = callNative(handle, frame, line);
    results.pushMoved(returned);
    return Flow::Return;
}

// How a call finds its callee.
using FindCallee = Value(const CallExpr& call, Environment* env, ValueList& arguments);

// A string's methods are in whatever the global `string` holds now. Where the method's place in the table is
// the one remembered, it is taken from there; anything else goes the long way, which also words the errors.
[[gnu::always_inline]] inline const Value& borrowMethod(const CallExpr& call, const Value& receiver,
                                                        Environment* env, Value& temporary) {
    const Value& holder =
        receiver.isString() ? env->interpreter.getGlobalValue(env->interpreter.stringLibrarySlot) : receiver;
    if (holder.isTable()) [[likely]] {
        if (const Value* method = findCached(holder.table(), call.methodName)) [[likely]] {
            return *method;
        }
    }
    return temporary = indexValue(receiver, call.methodName, call.line, env);
}

template <typename Callee>
[[gnu::always_inline]] inline Value findFunction(const CallExpr& call, Environment* env, ValueList&) {
    return Callee::value(*call.callee, env);
}

// The callee is held for the length of the call, since a function may overwrite its own name.
template <FindCallee findCallee>
[[gnu::always_inline]] inline Value evaluateCall(const CallExpr& call, Environment* env) {
    requireStack(call.line);
    Environment frame(env->interpreter);
    const Value callee = findCallee(call, env, frame.slots);
    evaluateExpressionList(call.arguments, env, frame.slots);
    const LuaFunctionHandle& handle = requireCallable(callee, call.line);
    if (handle.kind == LuaFunctionHandle::Kind::Native) {
        return callNativeForOne(handle, frame, call.line);
    }
    return callScriptForValue(handle, frame, call.line);
}

// A library function's entry, if the value is one.
[[gnu::always_inline]] inline const LibraryFunction* libraryFunctionOf(const Value& callee) {
    if (!callee.isFunction() || !callee.get<FunctionPtr>()) [[unlikely]] {
        return nullptr;
    }
    const LuaFunctionHandle& handle = *callee.get<FunctionPtr>();
    if (handle.kind != LuaFunctionHandle::Kind::Native) {
        return nullptr;
    }
    const LibraryCallable* library = handle.native.target<LibraryCallable>();
    return library ? library->function : nullptr;
}

// A library function needs no frame: its arguments lie in a plain array, in the order of the call, after a
// method's receiver where there is one. This is kept out of the caller, whose frame a recursive script pays
// for at each level.
template <uint32_t kCount, typename... Receiver>
[[gnu::noinline]] Value callLibraryInPlace(const LibraryFunction& library, const CallExpr& call,
                                           Environment* env, Receiver&&... receiver) {
    const ExprPtr* const sources = call.arguments.begin();
    // A braced list is evaluated from left to right.
    const auto arguments = [&]<size_t... kIndex>(std::index_sequence<kIndex...>) {
        return std::array<Value, sizeof...(Receiver) + kCount>{std::move(receiver)...,
                                                               evaluateArgument(*sources[kIndex], env)...};
    }
    (std::make_index_sequence<kCount>());
    return callLibraryFunctionForOne(library, env->interpreter, ValueSpan(arguments.data(), arguments.size()),
                                     call.line);
}

// The same in the caller's own routine, for the calls that are most often of library functions. The array is
// made by a routine that insists on being part of its caller, as the function that makes it above does not.
template <size_t... kIndex, typename... Receiver>
[[gnu::always_inline]] inline std::array<Value, sizeof...(Receiver) + sizeof...(kIndex)>
evaluateArguments(const CallExpr& call, [[maybe_unused]] Environment* env, std::index_sequence<kIndex...>,
                  Receiver&&... receiver) {
    [[maybe_unused]] const ExprPtr* const sources = call.arguments.begin();
    // A braced list is evaluated from left to right.
    return {std::move(receiver)..., evaluateArgument(*sources[kIndex], env)...};
}

template <uint32_t kCount, typename... Receiver>
[[gnu::always_inline]] inline Value callLibraryWithArguments(const LibraryFunction& library,
                                                             const CallExpr& call, Environment* env,
                                                             Receiver&&... receiver) {
    const auto arguments =
        evaluateArguments(call, env, std::make_index_sequence<kCount>(), std::forward<Receiver>(receiver)...);
    return callLibraryFunctionForOne(library, env->interpreter, ValueSpan(arguments.data(), arguments.size()),
                                     call.line);
}

// The end of a fixed call whose callee is no library function: the frame holds the arguments, and `held`
// the callee, for the length of the call, since a function may overwrite its own name.
[[gnu::always_inline]] inline Value callHeldForOne(const Value& held, Environment& frame, uint32_t line) {
    const LuaFunctionHandle& handle = requireCallable(held, line);
    if (handle.kind == LuaFunctionHandle::Kind::Native) {
        return firstOrNil(callNative(handle, frame, line));
    }
    return callScriptForValue(handle, frame, line);
}

[[gnu::noinline]] Value callHeldOutOfLine(const Value& held, Environment& frame, uint32_t line) {
    return callHeldForOne(held, frame, line);
}

template <size_t... kIndex>
[[gnu::always_inline]] inline void evaluateFixedArguments(const CallExpr& call, Environment* env,
                                                          ValueList& arguments,
                                                          std::index_sequence<kIndex...>) {
    const ExprPtr* const sources = call.arguments.begin();
    (evaluateExpressionMulti(*sources[kIndex], env, false, arguments), ...);
}

// A script function called for one value, with its arguments evaluated straight into its frame. The
// function is held for the length of the call, since it may overwrite its own name.
template <uint32_t kCount>
[[gnu::always_inline]] inline Value callScriptForOne(const FunctionPtr& function, const CallExpr& call,
                                                     Environment* env) {
    const FunctionPtr held = function;
    Environment frame(env->interpreter);
    evaluateFixedArguments(call, env, frame.slots, std::make_index_sequence<kCount>());
    return callScriptForValue(*held, frame, call.line);
}

[[gnu::always_inline]] inline bool isScriptFunction(const Value& callee) {
    return callee.isFunction() && callee.get<FunctionPtr>() &&
           callee.get<FunctionPtr>()->kind == LuaFunctionHandle::Kind::Script;
}

// The end of a fixed call whose callee is neither a script function that was looked for nor a library
// function: it is held for the length of the call, since it may overwrite its own name, and is called in a
// frame.
template <uint32_t kCount>
[[gnu::always_inline]] inline Value callOtherFixed(const Value& callee, const CallExpr& call,
                                                   Environment* env) {
    Environment frame(env->interpreter);
    evaluateFixedArguments(call, env, frame.slots, std::make_index_sequence<kCount>());
    const Value held = callee;
    return callHeldForOne(held, frame, call.line);
}

// The same out of line, where it is seldom needed, so that the usual calls' routines, whose frames a
// recursive script pays for at each level, have no frame to make.
template <uint32_t kCount>
[[gnu::noinline]] Value callOtherFixedOutOfLine(const Value& callee, const CallExpr& call, Environment* env) {
    return callOtherFixed<kCount>(callee, call, env);
}

// A call of a few arguments, none of which can call anything, each of which gives one value, and whose value
// is one operand. The callee is only looked at while the arguments are evaluated, which cannot change it, so
// what it is can be told before they are. A library function runs from its static entry with its arguments in
// place, and hands back its value as it is; where a script function is more likely, that is looked for
// first, and runs in a frame that its arguments go straight into. Any other callee is held for the length of
// the call, since it may overwrite its own name, and is called in a frame.
template <typename Callee, uint32_t kCount, bool kLikelyLibrary>
Value evaluateFixedCall(const CallExpr& call, Environment* env) {
    requireStack(call.line);
    Value temporary;
    const Value& callee = Callee::borrow(*call.callee, env, temporary);
    if (!kLikelyLibrary && isScriptFunction(callee)) [[likely]] {
        return callScriptForOne<kCount>(callee.get<FunctionPtr>(), call, env);
    }
    if (const LibraryFunction* library = libraryFunctionOf(callee)) [[likely]] {
        return callLibraryInPlace<kCount>(*library, call, env);
    }
    // A script function where a library function was more likely, as in M.f(n), runs from here: it may
    // recurse, and one frame of two routines would take more stack at each level than one.
    if constexpr (kLikelyLibrary) {
        return callOtherFixed<kCount>(callee, call, env);
    } else {
        return callOtherFixedOutOfLine<kCount>(callee, call, env);
    }
}

constexpr uint32_t kMostFixedArguments = 4;

// Whether evaluating the arguments can run anything that might change the callee.
[[gnu::always_inline]] inline bool noArgumentCalls(const CallExpr& call) {
    return !call.argumentsMayCall;
}

// A library method takes its receiver and its arguments in place.
[[gnu::always_inline]] inline Value callLibraryMethodInPlace(const LibraryFunction& library,
                                                             const CallExpr& call, Environment* env,
                                                             Value&& receiver) {
    switch (call.arguments.size()) {
    case 0:
        return callLibraryInPlace<0>(library, call, env, std::move(receiver));
    case 1:
        return callLibraryInPlace<1>(library, call, env, std::move(receiver));
    case 2:
        return callLibraryInPlace<2>(library, call, env, std::move(receiver));
    default:
        return callLibraryInPlace<kMostFixedArguments - 1>(library, call, env, std::move(receiver));
    }
}

// A method that is neither a library nor a script function runs in a frame, with the receiver as its first
// argument. The method is held for the length of the call, since it may overwrite its own field.
[[gnu::noinline]] Value callMethodInFrame(const CallExpr& call, Value&& receiver, Value held,
                                          Environment* env) {
    Environment frame(env->interpreter);
    frame.slots.push(std::move(receiver));
    evaluateExpressionList(call.arguments, env, frame.slots);
    return callHeldOutOfLine(held, frame, call.line);
}

// A script method of a fixed method call has the receiver and the arguments straight in its frame, and is
// held for the length of the call. Any other method that is no library function runs in a frame as well.
[[gnu::always_inline]] inline Value callScriptMethod(const CallExpr& call, Value&& receiver,
                                                     const Value& method, Environment* env) {
    if (!isScriptFunction(method)) [[unlikely]] {
        return callMethodInFrame(call, std::move(receiver), method, env);
    }
    const FunctionPtr held = method.get<FunctionPtr>();
    Environment frame(env->interpreter);
    frame.slots.push(std::move(receiver));
    evaluateExpressionList(call.arguments, env, frame.slots);
    return callScriptForValue(*held, frame, call.line);
}

[[gnu::noinline]] Value callScriptMethodOutOfLine(const CallExpr& call, Value&& receiver, const Value& method,
                                                  Environment* env) {
    return callScriptMethod(call, std::move(receiver), method, env);
}

// A method call of a few arguments, none of which can call anything, whose value is one operand. The
// receiver is evaluated before the method is looked up, and the arguments after. A library method, most
// often a string's, takes them in place, with the receiver first; the method stays where it was found, as
// nothing that runs before the library function could move it. Where the method is most likely a library
// function, that is done in this routine, and a script method is called out of line; elsewhere the other way
// round, as a recursive script pays for this routine's frame at each level.
template <bool kLikelyLibrary>
Value evaluateFixedMethodCall(const CallExpr& call, Environment* env) {
    requireStack(call.line);
    Value receiver = evaluateArgument(*call.receiver, env);
    Value temporary;
    const Value& method = borrowMethod(call, receiver, env, temporary);
    const LibraryFunction* library = libraryFunctionOf(method);
    if constexpr (kLikelyLibrary) {
        if (library) [[likely]] {
            switch (call.arguments.size()) {
            case 0:
                return callLibraryWithArguments<0>(*library, call, env, std::move(receiver));
            case 1:
                return callLibraryWithArguments<1>(*library, call, env, std::move(receiver));
            case 2:
                return callLibraryWithArguments<2>(*library, call, env, std::move(receiver));
            default:
                return callLibraryWithArguments<kMostFixedArguments - 1>(*library, call, env,
                                                                         std::move(receiver));
            }
        }
        return callScriptMethodOutOfLine(call, std::move(receiver), method, env);
    } else {
        if (library) [[likely]] {
            return callLibraryMethodInPlace(*library, call, env, std::move(receiver));
        }
        return callScriptMethod(call, std::move(receiver), method, env);
    }
}

// Whether a method is named as a function of the string library, and so most likely a string's.
bool namesStringMethod(const CallExpr& call) {
    const kv::string& name = call.methodName.key.value().string();
    const Library library = stringLibrary();
    return std::any_of(library.begin(), library.end(),
                       [&](const LibraryFunction& function) { return function.field() == name.view(); });
}

// Calls `choose` with the count of arguments that a fixed call would take, or with 0 where it does not fit.
template <typename Choose>
const Evaluator* forFixedArguments(const CallExpr& call, Choose choose) {
    const size_t count = call.arguments.size();
    const bool fits = count > 0 && count <= kMostFixedArguments && noArgumentCalls(call);
    switch (fits ? count : 0) {
    case 0:
        return choose(std::integral_constant<uint32_t, 0>());
    case 1:
        return choose(std::integral_constant<uint32_t, 1>());
    case 2:
        return choose(std::integral_constant<uint32_t, 2>());
    case 3:
        return choose(std::integral_constant<uint32_t, 3>());
    default:
        return choose(std::integral_constant<uint32_t, kMostFixedArguments>());
    }
}

// Any other method call for one value, which the general call serves.
Value evaluateMethodCall(const CallExpr& call, Environment* env) {
    MultiValue results;
    callValue(call, env, results);
    return firstOrNil(std::move(results));
}

// A method call takes its receiver as one more argument, so it fits with one argument fewer.
const Evaluator* chooseMethodCall(const CallExpr& call) {
    const bool fits = call.arguments.size() < kMostFixedArguments && noArgumentCalls(call);
    if (!fits) {
        return &kEvaluatorOf<Computed<CallExpr, evaluateMethodCall>>;
    }
    return namesStringMethod(call) ? &kEvaluatorOf<Computed<CallExpr, evaluateFixedMethodCall<true>>>
                                   : &kEvaluatorOf<Computed<CallExpr, evaluateFixedMethodCall<false>>>;
}

// A library function that gives one value, called in place with its arguments as a fixed call is.
[[gnu::noinline]] Value callLibraryFunctionInPlace(const LibraryFunction& library, const CallExpr& call,
                                                   Environment* env) {
    switch (call.arguments.size()) {
    case 1:
        return callLibraryInPlace<1>(library, call, env);
    case 2:
        return callLibraryInPlace<2>(library, call, env);
    case 3:
        return callLibraryInPlace<3>(library, call, env);
    default:
        return callLibraryInPlace<kMostFixedArguments>(library, call, env);
    }
}

// Whether a call of a library function can take its arguments in place and hand back its one value: as in a
// fixed call, they must be few, and none may call anything.
[[gnu::always_inline]] inline bool givesOneInPlace(const LibraryFunction* library, const CallExpr& call,
                                                   size_t fewest, size_t most) {
    const size_t count = call.arguments.size();
    return library && !library->body && count >= fewest && count <= most && noArgumentCalls(call);
}

} // namespace

// A call in the last place of a list, whose results all go there. The callee is evaluated first, after a
// method's receiver, and is held for the length of the call in a frame that the arguments go into. A
// library function that gives one value takes its arguments in place instead, where a fixed call would.
void callValue(const CallExpr& call, Environment* env, ValueList& results) {
    requireStack(call.line);
    Environment frame(env->interpreter);
    Value temporary;
    const Value* callee;
    if (call.receiver) {
        const Value& receiver = frame.slots.pushMade([&] { return evaluateArgument(*call.receiver, env); });
        callee = &borrowMethod(call, receiver, env, temporary);
        if (const LibraryFunction* library = libraryFunctionOf(*callee);
            givesOneInPlace(library, call, 0, kMostFixedArguments - 1)) {
            results.push(callLibraryMethodInPlace(*library, call, env, frame.slots.pop()));
            return;
        }
    } else {
        callee = &borrowValue(*call.callee, env, temporary);
        if (const LibraryFunction* library = libraryFunctionOf(*callee);
            givesOneInPlace(library, call, 1, kMostFixedArguments)) {
            results.push(callLibraryFunctionInPlace(*library, call, env));
            return;
        }
    }
    const Value held = *callee;
    evaluateExpressionList(call.arguments, env, frame.slots);
    endFlow(callHandle(requireCallable(held, call.line), frame, call.line, results), frame.interpreter,
            results);
}

bool tryCallValue(LuaVM::Impl& interpreter, const Value& callee, ValueSpan arguments, uint32_t line,
                  ValueList& results) {
    requireStack(line);
    Environment frame(interpreter);
    frame.slots.pushCopies(arguments);
    const Flow flow = callHandle(requireCallable(callee, line), frame, line, results);
    if (flow == Flow::Break) {
        throwFlow(flow, interpreter, results);
    }
    return flow != Flow::Error;
}

bool callForTruth(LuaVM::Impl& interpreter, const Value& callee, const Value& first, const Value& second,
                  uint32_t line) {
    requireStack(line);
    Environment frame(interpreter);
    frame.slots.reserveMore(2);
    frame.slots.pushWithin([&] { return first; });
    frame.slots.pushWithin([&] { return second; });
    const LuaFunctionHandle& handle = requireCallable(callee, line);
    if (handle.kind == LuaFunctionHandle::Kind::Script) [[likely]] {
        return callScriptForValue(handle, frame, line).isTruthy();
    }
    return firstOrNil(callNative(handle, frame, line)).isTruthy();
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

const Evaluator* chooseCall(const CallExpr& call) {
    if (call.receiver) {
        return chooseMethodCall(call);
    }
    const auto choose = [&]<typename Callee, bool kLikelyLibrary>(Callee,
                                                                  std::bool_constant<kLikelyLibrary>) {
        return forFixedArguments(call, []<uint32_t kCount>(std::integral_constant<uint32_t, kCount>) {
            if constexpr (kCount == 0) {
                return &kEvaluatorOf<Computed<CallExpr, evaluateCall<findFunction<Callee>>>>;
            } else {
                return &kEvaluatorOf<Computed<CallExpr, evaluateFixedCall<Callee, kCount, kLikelyLibrary>>>;
            }
        });
    };
    // A function of a library, such as `math.floor`, is a field of a global.
    if (const auto field = asExpr<FieldExpr>(call.callee);
        field && field->object->kind == ExprKind::Variable && !isLocalVariable(*field->object)) {
        return choose(Stored<FieldExpr, findByConstant<GlobalOperand, FieldExpr>>(), std::true_type());
    }
    return forPrefix(*call.callee, [&](auto callee) { return choose(callee, std::false_type()); });
}

} // namespace korvel::lua
