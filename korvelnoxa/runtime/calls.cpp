// Calls of every kind of function, from outside the machine's loop.
#include "korvelnoxa/frontend/finalize.h"
#include "korvelnoxa/library/arguments.h"
#include "korvelnoxa/library/builtins.h"
#include "korvelnoxa/runtime/indexing.h"
#include "korvelnoxa/runtime/interpreter.h"
#include "korvelnoxa/runtime/machine.h"
#include "runtime/support/stack_guard.h"

namespace korvel::ruby {
namespace {

using Builtin = RubyFunctionHandle::Builtin;

// Bounds the calls that use the processor's stack: those made by `pcall` and other native code.
constexpr int kMaxNativeNesting = 1200;

constexpr const char* kProgramMissing = "script function program is missing";
constexpr const char* kFunctionOutOfRange = "function index is out of range";

} // namespace

kv::shared_ptr<RubyFunctionHandle> makeScriptFunction(const kv::string& name, int functionIndex,
                                                      const kv::shared_ptr<Program>& program) {
    const auto handle = kv::make_shared<RubyFunctionHandle>();
    handle->functionIndex = functionIndex;
    handle->program = program;
    handle->name = name;
    return handle;
}

RubyValue makeFunctionValue(const kv::shared_ptr<RubyFunctionHandle>& handle) {
    RubyValue function;
    function.value = handle;
    return function;
}

kv::string raisedText(ValueSpan args) {
    requireArgumentCount("error", args.size(), 0, 1);
    return args.empty() ? kv::string("error") : args[0].toString();
}

kv::string describeArgumentMismatch(const CompiledFunction& function, size_t argc) {
    return kv::concat({"function '", function.name, "' expected ", kv::to_string(function.params.size()),
                       " arguments but received ", kv::to_string(argc)});
}

void failArgumentMismatch(const Program& program, const CompiledFunction& function, size_t argc) {
    runtimeError(program, kNoLine, describeArgumentMismatch(function, argc));
}

RubyValue RubyVM::Impl::executeFunction(const kv::shared_ptr<Program>& program, int functionIndex,
                                        const RubyValue* args, size_t argc) {
    if (!program) {
        fail(kProgramMissing);
    }
    if (!isIndexOf(functionIndex, program->functions)) {
        runtimeError(*program, kNoLine, kFunctionOutOfRange);
    }
    const kv::shared_ptr<Program> own = adopt(program);
    return valueOrThrow(runOnMachine(own, own->functions[functionIndex], {args, argc}));
}

RubyValue RubyVM::Impl::callValue(const kv::shared_ptr<Program>& program, const RubyValue& callee,
                                  const RubyValue* args, size_t argc, uint32_t line) {
    if (!callee.isFunction()) {
        runtimeError(*program, line, "attempted to call a non-function value");
    }
    // A copy, since the call may overwrite the variable that holds the function.
    const RubyValue::FunctionPtr handle = callee.get<RubyValue::FunctionPtr>();
    if (!handle) {
        runtimeError(*program, line, "function handle is empty");
    }
    if (!handle->native) {
        return callScript(*program, *handle, {args, argc}, line);
    }
    switch (handle->builtin) {
    case Builtin::Error:
        fail(raisedText({args, argc}));
    case Builtin::Pcall:
        return pcall(program, {args, argc}, line);
    case Builtin::TableSet:
        requireArgumentCount("table_set", argc, 3, 3);
        setElement(args[0], args[1], args[2]);
        return args[2];
    default:
        return callNative(*handle, {args, argc});
    }
}

kv::ScopedValue<int> RubyVM::Impl::nestDeeper(const Program& program, uint32_t line) {
    if (nesting == kMaxNativeNesting || kv::stackExhausted()) {
        runtimeError(program, line, kCallStackTooDeep);
    }
    return {nesting, nesting + 1};
}

// A program caches the global slots of the first interpreter to run it, so any other runs a fresh copy.
kv::shared_ptr<Program> RubyVM::Impl::adopt(const kv::shared_ptr<Program>& program) const {
    kv::shared_ptr<Program> own = program;
    if (program->interpreterId != id && program->interpreterId != kNoInterpreter) {
        own = kv::make_shared<Program>(*program);
        finalizeProgramMetadata(*own);
    }
    own->interpreterId = id;
    return own;
}

kv::shared_ptr<Program> RubyVM::Impl::requireProgram(const RubyFunctionHandle& callee, const Program& caller,
                                                     uint32_t line) const {
    if (!callee.program) {
        runtimeError(caller, line, kProgramMissing);
    }
    if (!isIndexOf(callee.functionIndex, callee.program->functions)) {
        runtimeError(caller, line, kFunctionOutOfRange);
    }
    return adopt(callee.program);
}

RubyResult RubyVM::Impl::runOnMachine(const kv::shared_ptr<Program>& program, CompiledFunction& function,
                                      ValueSpan args) {
    const auto level = nestDeeper(*program, kNoLine);
    if (busyMachines == machines.size()) {
        machines.push_back(
            kv::make_unique<Machine>(*this, machines.empty() ? nullptr : machines.back().get()));
    }
    Machine& machine = *machines[busyMachines];
    const kv::ScopedValue busy(busyMachines, busyMachines + 1);
    return machine.run(program, function, args);
}

RubyValue RubyVM::Impl::callScript(const Program& caller, const RubyFunctionHandle& callee, ValueSpan args,
                                   uint32_t line) {
    const kv::shared_ptr<Program> program = requireProgram(callee, caller, line);
    const CompiledFunction& function = program->functions[callee.functionIndex];
    return function.fastKind == FastKind::None
               ? executeFunction(program, callee.functionIndex, args.data(), args.size())
               : executeFastFunction(program, function, args.data(), args.size());
}

RubyValue RubyVM::Impl::callNative(const RubyFunctionHandle& callee, ValueSpan args) {
    if (const BuiltinDefinition* builtin = libraryBuiltinOf(callee)) {
        return callBuiltin(*builtin, *owner, args.data(), args.size());
    }
    kv::vector<RubyValue> copies = std::move(spareArguments);
    copies.append(args.begin(), args.end());
    RubyValue result = callee.nativeFunction(*owner, copies);
    copies.clear();
    spareArguments = std::move(copies);
    return result;
}

} // namespace korvel::ruby
