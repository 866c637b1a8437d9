// The state of one interpreter. Its centre is the globals: each name gets a slot once, before any code that
// uses it runs, and keeps it for good. The evaluator reaches all this through its environment.
#pragma once

#include "korvellua/frontend/syntax_tree.h"
#include "korvellua/runtime/environment.h"
#include "korvellua/runtime/errors.h"
#include "runtime/platform/streams.h"
#include "runtime/support/guards.h"

#include <optional>

namespace korvel::lua {

// Chunks and script functions running at once. It is counted so that every target stops at the same depth.
inline constexpr uint32_t kMaxCallDepth = 2500;

class LuaVM::Impl {
public:
    // interpreter.cpp
    explicit Impl(LuaVM& owner);
    ~Impl();
    static Impl& of(LuaVM& vm) { return *vm.impl; }

    uint32_t resolveGlobalSlot(const kv::string& name);
    Value& globalValue(uint32_t slot);
    void setGlobalValue(uint32_t slot, Value&& value) { globalValue(slot) = std::move(value); }
    void setGlobalValue(const kv::string& name, Value value);
    const Value& getGlobalValue(const kv::string& name) { return getGlobalValue(resolveGlobalSlot(name)); }
    const Value& getGlobalValue(uint32_t slot) const {
        return slot < globalValues.size() ? globalValues[slot] : nil;
    }

    void bindFunction(const kv::string& name, NativeFunction function);
    void bindNativeGlobal(const kv::string& name, NativeCallable native);

    // Has the file written back at the interpreter's end, should a cycle of references keep it open so long.
    void watchFile(const kv::shared_ptr<kv::fstream>& file);

    // run.cpp
    LuaResult run(const kv::string& source, const kv::string& chunkName);
    static LuaResult makeFailure(const kv::exception& error);

    // frontend/parse_script.cpp
    ParsedChunk parseScript(const kv::string& source, const kv::string& chunkName);

    // Counts one more chunk or script function for as long as the guard lives.
    [[gnu::always_inline]] kv::ScopedValue<uint32_t> enterCall(uint32_t line) {
        if (callDepth >= kMaxCallDepth) {
            failStackOverflow(line);
        }
        return {callDepth, callDepth + 1};
    }

    LuaVM* owner;

    // What the evaluator keeps between nodes, and what it would otherwise make again and again.
    uint32_t flowLine = 0; // of the `break` or the error that is on its way out
    Value chainValue;      // what the next segment of a ChainExpr starts from
    uint32_t stringLibrarySlot = 0;
    // The library's own, whatever becomes of the globals.
    Value errorFunction;
    Value pairsFunction;
    Value ipairsFunction;
    const Value nil;
    const kv::string anonymousName = "<anonymous>";
    const kv::string fieldFunctionName = "<function>";
    ValueStack valueStack; // for the slots of the frames that need more than their own room
    // The short pattern that the string library last turned into the pattern engine's text, and that text: a
    // loop most often searches with one pattern again and again.
    kv::string lastPattern;
    kv::string lastPatternText;

private:
    // library/bind_defaults.cpp
    void bindDefaults();

    // run.cpp
    MultiValue executeChunk(const ParsedChunk& chunk);
    LuaResult makeSuccess(const MultiValue& values) const;
    static LuaResult makeFailure(const RuntimeError& error, const kv::string& chunkName);
    static LuaResult makeFailure(const ProtectedRuntimeError& error, const kv::string& chunkName);

    // frontend/parse_script.cpp
    void bindGlobalSlots(const Block& block, const kv::string& chunkName);
    void bindGlobalSlots(const ExprPtr& expression, const kv::string& chunkName);
    void bindGlobalSlot(VariableReference& variable);

    kv::unordered_map<kv::string, uint32_t> globalSlots;
    kv::vector<Value> globalValues;
    std::optional<int32_t> exitCode;
    kv::vector<kv::weak_ptr<kv::fstream>> openFiles;
    uint32_t callDepth = 0;
};

FunctionPtr makeNativeFunction(const kv::string& name, NativeCallable native);

// A call of a function of the library: library/library.cpp.
struct LibraryFunction;
MultiValue callLibraryFunction(const LibraryFunction& function, LuaVM::Impl& interpreter, ValueSpan arguments,
                               uint32_t line);
// The same where only the first value is wanted: `callLibraryFunctionForOne`, in library/library.h, which
// the calls make part of their routines.

// The callable of a library function's value. A call that finds one in a handle runs the library's entry
// directly; an embedder that puts another callable in the handle has that one run.
struct LibraryCallable {
    const LibraryFunction* function;

    MultiValue operator()(LuaVM& vm, ValueSpan arguments, unsigned line) const;
};

} // namespace korvel::lua
