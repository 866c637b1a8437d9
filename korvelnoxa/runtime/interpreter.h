// The state behind a `RubyVM`: the globals, and the machines that run its calls. A global lives in a numbered
// slot that is never removed or reused, so code finds a name once and keeps the number.
#pragma once

#include "korvelnoxa/frontend/errors.h"
#include "korvelnoxa/frontend/program.h"
#include "runtime/support/guards.h"
#include "runtime/support/span.h"

namespace korvel::ruby {

class Machine;

using ValueSpan = kv::span<const RubyValue>;

class RubyVM::Impl {
public:
    Impl();
    ~Impl();

    // library/binding.cpp
    void bindDefaults();
    void bindFunction(const kv::string& name, NativeFunction function);

    // globals.cpp
    uint32_t ensureGlobalSlot(const kv::string& name);
    void setGlobalSlotValue(uint32_t slot, RubyValue value);
    uint32_t resolveGlobalSlot(const kv::string& name) const;
    void setGlobal(const kv::string& name, const RubyValue& value);
    bool getGlobal(const kv::string& name, RubyValue& out) const;
    // The global's value, with its slot left in `cachedSlot`; an undefined name is a run-time error.
    const RubyValue& requireGlobal(const kv::string& name, uint32_t& cachedSlot, const Program& program,
                                   uint32_t line) const;

    // Null for a slot that does not exist or was never assigned.
    const RubyValue* getGlobalBySlot(uint32_t slot) const {
        return slot < globalDefined.size() && globalDefined[slot] ? &globalValues[slot] : nullptr;
    }

    // runs.cpp
    RubyBytecode compileScript(const kv::string& source, const kv::string& chunkName);
    bool writeBytecodeFile(const kv::string& source, const kv::string& outputPath,
                           const kv::string& chunkName, kv::string* error);
    RubyResult runScriptString(const kv::string& source, const kv::string& chunkName);
    RubyResult runScriptFile(const kv::string& path);
    RubyResult runBytecode(const RubyBytecode& bytecode);
    RubyResult runBytecodeFile(const kv::string& path);

    // calls.cpp. For `callValue` the program and line are the caller's, and serve its error messages.
    RubyValue executeFunction(const kv::shared_ptr<Program>& program, int functionIndex,
                              const RubyValue* args, size_t argc);
    RubyValue callValue(const kv::shared_ptr<Program>& program, const RubyValue& callee,
                        const RubyValue* args, size_t argc, uint32_t line);

    // fast_path.cpp
    RubyValue executeFastFunction(const kv::shared_ptr<Program>& program, const CompiledFunction& function,
                                  const RubyValue* args, size_t argc);
    RubyValue evaluateFastNode(const kv::shared_ptr<Program>& program, const CompiledFunction& function,
                               int node, const RubyValue* args, size_t argc);

    kv::unordered_map<kv::string, uint32_t> globalSlots;
    kv::vector<RubyValue> globalValues;
    kv::vector<unsigned char> globalDefined;
    RubyVM* owner = nullptr;
    const uint64_t id;

    // The library's own `len`, `table_insert` and `table_set`, whatever these names are bound to by now.
    // As they are held here, a global that holds the same pointer holds one of these very handles.
    RubyValue::FunctionPtr lenBuiltin;
    RubyValue::FunctionPtr insertBuiltin;
    RubyValue::FunctionPtr setBuiltin;

private:
    // calls.cpp
    kv::ScopedValue<int> nestDeeper(const Program& program, uint32_t line);
    kv::shared_ptr<Program> adopt(const kv::shared_ptr<Program>& program) const;
    kv::shared_ptr<Program> requireProgram(const RubyFunctionHandle& callee, const Program& caller,
                                           uint32_t line) const;
    RubyResult runOnMachine(const kv::shared_ptr<Program>& program, CompiledFunction& function,
                            ValueSpan args);
    RubyValue callScript(const Program& caller, const RubyFunctionHandle& callee, ValueSpan args,
                         uint32_t line);
    RubyValue callNative(const RubyFunctionHandle& callee, ValueSpan args);

    // pcall.cpp
    RubyValue pcall(const kv::shared_ptr<Program>& program, ValueSpan args, uint32_t line);
    RubyResult protectedCall(const kv::shared_ptr<Program>& program, ValueSpan args, uint32_t line);
    RubyResult protectedScriptCall(const Program& caller, const RubyFunctionHandle& callee, ValueSpan args,
                                   uint32_t line);
    RubyResult protectedGuardedCall(const kv::shared_ptr<Program>& program, const CompiledFunction& function,
                                    ValueSpan args);

    // One machine for each level at which native code has called into a script; the idle ones are kept.
    kv::vector<kv::unique_ptr<Machine>> machines;
    size_t busyMachines = 0;
    int nesting = 0;
    kv::vector<RubyValue> spareArguments;
};

// Null unless the value is a function with a handle.
inline const RubyFunctionHandle* handleOf(const RubyValue& value) {
    return value.isFunction() ? value.get<RubyValue::FunctionPtr>().get() : nullptr;
}

kv::shared_ptr<RubyFunctionHandle> makeScriptFunction(const kv::string& name, int functionIndex,
                                                      const kv::shared_ptr<Program>& program);
RubyValue makeFunctionValue(const kv::shared_ptr<RubyFunctionHandle>& handle);

// What a call of the builtin `error` with these arguments raises.
kv::string raisedText(ValueSpan args);

// An error text ends at its first NUL byte, whether or not it has travelled as an exception.
inline RubyResult failedResult(const char* error) {
    return {false, nullptr, error};
}

inline RubyValue valueOrThrow(RubyResult result) {
    if (!result.ok) {
        fail(result.error);
    }
    return std::move(result.value);
}

kv::string describeArgumentMismatch(const CompiledFunction& function, size_t argc);
[[noreturn, gnu::cold, gnu::noinline]] void
failArgumentMismatch(const Program& program, const CompiledFunction& function, size_t argc);

inline void requireArity(const Program& program, const CompiledFunction& function, size_t argc) {
    if (argc != function.params.size()) {
        failArgumentMismatch(program, function, argc);
    }
}

} // namespace korvel::ruby
