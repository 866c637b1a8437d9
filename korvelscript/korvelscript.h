// The KorvelScript interpreter. One object owns all that scripts can see: variables, caches and the
// coroutine.
//
// An embedder needs only the first section. The others are the operations that the interpreter's own files
// share, each section under the names of the files that define it. Function values and running programs
// belong to the interpreter that made them; a BytecodeProgram handed to runBytecode may come from anywhere.
#pragma once

#include "korvelscript/frontend/bytecode.h"
#include "korvelscript/runtime/callable.h"
#include "korvelscript/runtime/errors.h"
#include "korvelscript/runtime/fast_scalar.h"
#include "korvelscript/runtime/scopes.h"
#include "korvelscript/runtime/variable.h"
#include "runtime/support/little_endian.h"
#include "runtime/support/pointers.h"
#include "runtime/support/random.h"
#include "runtime/support/string.h"
#include "runtime/support/string_view.h"
#include "runtime/support/unordered_map.h"
#include "runtime/support/vector.h"

#include <cstddef>
#include <cstdint>

// How a block of statements ended. One that stopped for a soft error ends with None.
enum class BlockSignal : uint8_t { None, Return, Break };

class KorvelScript {
public:
    using ScopeTarget = ::ScopeTarget;
    using FastScalarValue = ::FastScalarValue;
    struct CoroutineState;

    // ---- Embedding ----

    KorvelScript();
    KorvelScript(const KorvelScript&) = delete;
    KorvelScript& operator=(const KorvelScript&) = delete;
    ~KorvelScript();

    void runScript(const kv::string& text);
    Variable runScriptFilePath(const kv::string& path);
    Variable runBytecode(const BytecodeProgram& program);

    // Each defines or overwrites a global.
    void pushVariable(const kv::string& name, const Variable& value);
    void pushFunction(const kv::string& name, NativeFunction function);

    Variable pullVariable(const kv::string& name) const;
    Variable invokeCallable(const Variable& callee, const kv::vector<Variable>& args);

    BytecodeProgram compileToBytecode(const kv::string& source);
    BytecodeProgram compileToBytecode(const kv::string& source, const kv::string& scriptPath);
    static void saveBytecode(const BytecodeProgram& program, const kv::string& path);
    static BytecodeProgram loadBytecode(const kv::string& path);
    static kv::Bytes serializeBytecode(const BytecodeProgram& program);
    // `path` only names the image in error messages.
    static BytecodeProgram deserializeBytecode(const kv::Bytes& image, const kv::string& path);

    // ---- From text to a program (frontend/) ----

    kv::vector<kv::string> tokenise(const kv::string& statement);
    static void skipWhitespace(const kv::vector<kv::string>& tokens, size_t& index);
    static bool isIdentifier(const kv::string& token);
    static TokenAnalysis analyseToken(const kv::string& token);
    static kv::vector<TokenAnalysis> analyseTokens(const kv::vector<kv::string>& tokens);
    kv::vector<ParsedScriptLine> parseLines(const kv::string& source);
    static void prepareParsedLines(kv::vector<ParsedScriptLine>& lines);
    static uint32_t compileBytecodeChunk(BytecodeProgram& program, const kv::vector<ParsedScriptLine>& lines,
                                         size_t begin, size_t end, const kv::string& directory);
    // The first compiles a text as part of the running script, the second as a script of its own.
    BytecodeProgram compileToBytecodeInternal(const kv::string& source);
    BytecodeProgram compileScript(const kv::string& source, const kv::string& directory,
                                  const kv::string& path);

    // ---- Script files (runtime/script_files.cpp, script_paths.cpp) ----

    // These two give a function, or nil and a message.
    Variable loadScriptChunk(Arguments args);
    Variable loadScriptFile(Arguments args);
    Variable runScriptFile(Arguments args);
    Variable readScriptFile(Arguments args);
    kv::string resolvePath(const kv::string& path) const;
    // Of the running script; empty at the prompt.
    kv::string currentScriptDirectory() const;
    kv::string currentScriptPath() const;

    // ---- Operators, indexing and key order (runtime/) ----

    // ---- Builtins (library/) ----

    // ---- Errors (runtime/errors.cpp) ----

    [[noreturn, gnu::cold]] void throwError(const kv::string& message, kv::string_view nearToken) const;
    // For a catch block: passes a report on, and makes one of any other error, near the current token or,
    // when there is none, near `fallbackToken`.
    [[noreturn, gnu::cold]] void rethrowAsReport(const kv::exception& error,
                                                 kv::string_view fallbackToken) const;
    // Inside a protected call this only records the error, and the executors unwind by themselves.
    void raiseScriptErrorSoft(kv::string message);
    void clearSoftRaisedError();
    bool shouldAbortForSoftRaisedError() const {
        return __builtin_expect(softRaisedErrorPending, false) && callDepth > softRaisedErrorDepth;
    }

    // ---- Variables (runtime/variables.cpp) ----

    const Variable* resolveVariablePtr(const kv::string& name) const;
    bool resolveVariable(const kv::string& name, Variable& out) const;
    bool assignExistingVariable(const kv::string& name, const Variable& value);
    void assignVariable(const kv::string& name, const Variable& value, ScopeTarget target);

    // ---- Calls (runtime/calls.cpp) ----

    Variable invokeCallableFast(const Variable& callee, const Variable* args, size_t argc);
    Variable pcallFunctionFast(const Variable* args, size_t argc);

    // ---- Evaluators (frontend/) ----

    static bool isTruthy(const Variable& value) { return value.isBool() ? value.asBool() : !value.isNil(); }

    // ---- Executors (frontend/) ----

    Variable runBytecodeProgram(const ProgramPtr& program);

    // ---- State ----

    NameTable globalSlots;
    kv::mt19937 randomEngine;
    uint64_t startTick = 0;

    // The execution context, which a coroutine's turn exchanges for its own.
    ScopeStack scopes{kProgramScopes};
    kv::vector<const kv::string*> scriptDirectoryStack;
    kv::vector<const kv::string*> scriptPathStack;
    kv::vector<Arguments> varargsStack;
    size_t callDepth = 0;
    kv::vector<size_t> protectedCallDepths;
    bool softRaisedErrorPending = false;
    size_t softRaisedErrorDepth = 0;
    kv::string softRaisedErrorMessage;

    // What an error report quotes.
    uint32_t currentLineIndex = 0;
    const kv::string* currentLine = nullptr;

    kv::shared_ptr<CoroutineState> scheduledCoroutine;
    kv::shared_ptr<CoroutineState> pendingCoroutine; // started during a turn; takes over when that ends
    bool inCoroutineTurn = false;
    bool coroutineSwitchRequested = false;

    struct ScriptFileCacheEntry {
        kv::string source; // the entry is good while the file holds these bytes
        CallablePtr callable;
    };
    kv::unordered_map<kv::string, ScriptFileCacheEntry> scriptFileCache; // by resolved path

    // Caches of key orders and patterns.
};
