// The builtin `pcall`. An error that a script raises on purpose comes back as a result and costs no
// exception; any other is caught here.
#include "korvelnoxa/library/arguments.h"
#include "korvelnoxa/runtime/interpreter.h"

namespace korvel::ruby {

RubyValue RubyVM::Impl::pcall(const kv::shared_ptr<Program>& program, ValueSpan args, uint32_t line) {
    requireArgumentCount("pcall", args.size(), 1, kAnyNumber);
    const RubyResult outcome = protectedCall(program, args, line);
    return RubyValue::Array{outcome.ok, outcome.ok ? outcome.value : RubyValue(outcome.error)};
}

RubyResult RubyVM::Impl::protectedCall(const kv::shared_ptr<Program>& program, ValueSpan args,
                                       uint32_t line) {
    const RubyFunctionHandle* callee = handleOf(args[0]);
    if (!callee) {
        return failedResult(args[0].isFunction() ? "pcall function handle is empty"
                                                 : "pcall expects a function");
    }
    const ValueSpan rest = args.subspan(1);
    try {
        if (!callee->native) {
            return protectedScriptCall(*program, *callee, rest, line);
        }
        if (callee->builtin == RubyFunctionHandle::Builtin::Error) {
            return {false, nullptr, raisedText(rest)};
        }
        const auto level = nestDeeper(*program, line);
        return {true, callValue(program, args[0], rest.data(), rest.size(), line), {}};
    } catch (const kv::exception& failure) {
        return failedResult(failure.what());
    }
}

RubyResult RubyVM::Impl::protectedScriptCall(const Program& caller, const RubyFunctionHandle& callee,
                                             ValueSpan args, uint32_t line) {
    const kv::shared_ptr<Program> program = requireProgram(callee, caller, line);
    CompiledFunction& function = program->functions[callee.functionIndex];
    if (function.fastKind == FastKind::None) {
        return runOnMachine(program, function, args);
    }
    if (function.fastKind == FastKind::Expression) {
        return {true, executeFastFunction(program, function, args.data(), args.size()), {}};
    }
    return protectedGuardedCall(program, function, args);
}

// A guard that holds gives its message directly, whatever the global `error` is by now.
RubyResult RubyVM::Impl::protectedGuardedCall(const kv::shared_ptr<Program>& program,
                                              const CompiledFunction& function, ValueSpan args) {
    if (args.size() != function.params.size()) {
        return {false, nullptr, describeArgumentMismatch(function, args.size())};
    }
    const auto evaluate = [&](int root) {
        return evaluateFastNode(program, function, root, args.data(), args.size());
    };
    if (evaluate(function.fastConditionRoot).isTruthy()) {
        return {false, nullptr, function.fastErrorMessage};
    }
    return {true, evaluate(function.fastRoot), {}};
}

} // namespace korvel::ruby
