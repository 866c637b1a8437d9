// The KorvelScript interpreter. One object owns all that scripts can see: variables, caches and the
// coroutine.
//
// An embedder needs only the first section. The others are the operations that the interpreter's own files
// share, each section under the names of the files that define it. Function values and running programs
// belong to the interpreter that made them; a BytecodeProgram handed to runBytecode may come from anywhere.
#pragma once

#include "korvelscript/frontend/bytecode.h"
#include "korvelscript/frontend/linked_program.h"
#include "korvelscript/frontend/recollection.h"
#include "korvelscript/library/patterns.h"
#include "korvelscript/runtime/argument_list.h"
#include "korvelscript/runtime/callable.h"
#include "korvelscript/runtime/errors.h"
#include "korvelscript/runtime/fast_scalar.h"
#include "korvelscript/runtime/scopes.h"
#include "korvelscript/runtime/table_cache.h"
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

class KorvelScript {
public:
    using ScopeTarget = ::ScopeTarget;
    using FastScalarValue = ::FastScalarValue;
    using TableCacheEntry = ::TableCacheEntry;
    struct CoroutineFrame;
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

    // ---- Values (runtime/variable.cpp, arithmetic.cpp, comparison.cpp) ----

    static kv::string typeName(VarType type);
    static Variable performOperation(const Variable& a, char op, const Variable& b);
    static Variable performOperation(const Variable& a, const kv::string& op, const Variable& b);
    static bool variablesEqual(const Variable& a, const Variable& b);
    static int compareVariables(const Variable& a, const Variable& b); // -1, 0 or 1

    // ---- Indexing (runtime/indexing.cpp, string_methods.cpp) ----

    static kv::string keyToString(const Variable& key);
    static bool tryGetArrayIndex(const Variable& key, int& index);
    static bool prefersArrayStorage(const Variable& key);
    uint32_t arrayLength(const Variable& value) const;

    // The value stored under a key; null when there is none.
    static Variable* findTableEntry(Table& table, const Variable& key);
    Variable getIndexedValue(const Variable& container, const Variable& key);
    static bool tryFastScalarFromIndexedValue(const Variable& container, const Variable& key,
                                              FastScalarValue& out);

    // Indexing a string by a name gives that function of the `string` table, bound to the string.
    const Variable* findStringMethod(const kv::string& name) const;
    // The table that `string` holds, for a caller that knows where in it a name was last found; otherwise
    // null.
    Table* stringMethods() const;
    Variable bindStringMethod(const Variable& receiver, const kv::string& name);
    Variable invokeStringMethod(const Variable& method, const Variable& receiver, Arguments args);
    // Whether a method's caller has passed the string that it was called on again, as its first argument.
    static bool repeatsReceiver(const Variable& receiver, Arguments args);

    // With `create` a write makes what is missing: it adds the key, grows the array, or turns `container`
    // from an array into a table. A returned reference is good until the container next changes.
    void setIndexedValue(Variable& container, const Variable& key, Variable value, bool create);
    Variable& getIndexedValueMutable(Variable& container, const Variable& key, bool create);
    void storeTableEntry(const TablePtr& table, const kv::string& key, Variable value);
    bool eraseTableEntry(const TablePtr& table, const kv::string& key);

    // ---- Key order and length of tables (runtime/table_caches.cpp) ----

    // The keys as they are now, for a loop to keep while its body changes the table.
    KeyOrder snapshotKeys(const TablePtr& table) const;
    uint32_t numericTableLength(const TablePtr& table) const;

    // These results are good only until the next operation of this section.
    const kv::vector<kv::string>& getSortedTableKeys(const TablePtr& table) const;
    const kv::vector<Variable>& getSortedTableKeyValues(const TablePtr& table) const;
    const kv::vector<kv::string>& getIterationTableKeys(const TablePtr& table) const;
    const kv::vector<Variable>& getIterationTableKeyValues(const TablePtr& table) const;
    const KeyPositions& getIterationTableKeyIndex(const TablePtr& table) const;
    TableCacheEntry& tableCacheOf(const TablePtr& table) const;

    // For whoever adds or removes keys other than through the indexing operations.
    void markTableMutated(const TablePtr& table);
    void maybePruneDeadTableCacheEntries() const;
    void pruneDeadTableCacheEntries() const;

    // ---- Registration and dispatch of builtins (library/registration.cpp, dispatch.cpp) ----

    static Variable makeNativeCallable(const NativeFunction& function, kv::string name, BuiltinId id);
    Variable dispatchBuiltinFast(BuiltinId id, const Variable* args, size_t argc);
    // False, with nothing called, for a builtin that may give something other than a scalar.
    bool tryEvaluateNativeBuiltinScalar(BuiltinId id, const Variable* args, size_t argc,
                                        FastScalarValue& out);

    // `next`, `find` and `match` for a statement with several targets, which needs no multivalue. Results
    // that are missing are nil.
    ValuePair nextPair(Arguments args);
    ValuePair findPair(Arguments args);
    ValuePair matchPair(Arguments args);
    // The matches that `gmatch` would collect, for a loop that takes them one at a time.
    PatternMatches gmatchMatches(Arguments args);
    // Good until the next call.
    const CompiledGsubPattern& getCachedGsubPattern(const kv::string& pattern);

    // ---- Builtins (library/) ----

    Variable printFunction(Arguments args);
    Variable toStringFunction(Arguments args);
    Variable toNumberFunction(Arguments args);
    Variable typeOfFunction(Arguments args);
    Variable assertFunction(Arguments args);
    Variable errorFunction(Arguments args);
    Variable pcallFunction(Arguments args);
    Variable collectGarbageFunction(Arguments args);
    Variable killFunction(Arguments args);

    Variable popFunction(Arguments args);
    Variable clearFunction(Arguments args);
    Variable eraseFunction(Arguments args);
    Variable containsFunction(Arguments args);
    Variable arrayFunction(Arguments args);
    Variable lenFunction(Arguments args);
    Variable pushElementFunction(Arguments args);
    Variable reserveFunction(Arguments args);
    Variable getFunction(Arguments args);
    Variable setFunction(Arguments args);

    Variable keysFunction(Arguments args);
    Variable valuesFunction(Arguments args);
    Variable pairsFunction(Arguments args);
    Variable ipairsFunction(Arguments args);
    Variable nextFunction(Arguments args);
    Variable selectFunction(Arguments args);

    Variable stringLenFunction(Arguments args);
    Variable stringLenFunctionFast(Arguments args);
    Variable upperFunction(Arguments args);
    Variable lowerFunction(Arguments args);
    Variable subFunction(Arguments args);
    Variable byteFunction(Arguments args);
    Variable charFunction(Arguments args);
    Variable repFunction(Arguments args);
    Variable utf8LenFunction(Arguments args);
    Variable utf8OffsetFunction(Arguments args);

    Variable findFunction(Arguments args);
    Variable matchFunction(Arguments args);
    Variable gmatchFunction(Arguments args);
    Variable gsubFunction(Arguments args);
    Variable gsubImpl(const Variable& subject, const Variable& pattern, const Variable& replacement);
    Variable formatFunction(Arguments args);

    Variable insertFunction(Arguments args);
    Variable removeFunction(Arguments args);
    Variable concatFunction(Arguments args);
    Variable sortFunction(Arguments args);

    Variable floorFunction(Arguments args);
    Variable ceilFunction(Arguments args);
    Variable absFunction(Arguments args);
    Variable minFunction(Arguments args);
    Variable maxFunction(Arguments args);
    Variable sinFunction(Arguments args);
    Variable cosFunction(Arguments args);
    Variable radFunction(Arguments args);
    Variable logFunction(Arguments args);
    Variable sqrtFunction(Arguments args);
    Variable randomFunction(Arguments args);
    Variable randomSeedFunction(Arguments args);

    Variable getTimeMsFunction(Arguments args);
    Variable clockFunction(Arguments args);
    Variable timeFunction(Arguments args);

    Variable openFileFunction(Arguments args);
    Variable fileReadFunction(Arguments args);
    Variable fileWriteFunction(Arguments args);
    Variable fileCloseFunction(Arguments args);

    // ---- Errors (runtime/errors.cpp) ----

    [[noreturn, gnu::cold]] void throwError(const kv::string& message, kv::string_view nearToken) const;
    // For a catch block: passes a report on, and makes one of any other error, near the current token or,
    // when there is none, near `fallbackToken`.
    [[noreturn, gnu::cold]] void rethrowAsReport(const kv::exception& error,
                                                 kv::string_view fallbackToken) const;
    kv::string_view currentTokenText() const;
    // Makes it the statement that errors are reported in.
    void quote(const Statement& statement) {
        currentLineIndex = statement.sourceLine;
        currentLine = &statement.text;
    }
    // For a statement that is about to be freed.
    void stopQuoting(const Statement& statement);

    // Inside a protected call this only records the error, and the executors unwind by themselves.
    void raiseScriptErrorSoft(kv::string message);
    void clearSoftRaisedError();
    bool shouldAbortForSoftRaisedError() const {
        return __builtin_expect(softRaisedErrorPending, false) && callDepth > softRaisedErrorDepth;
    }

    // ---- Variables (runtime/variables.cpp) ----

    // A missing variable reads as nil, or gives null. Only reading sees the parameters of a call in fast
    // mode.
    const Variable& resolveVariableFast(const Name& name) const { return scopes.read(name); }
    const Variable* resolveVariableFastPtr(const Name& name) const {
        return scopes.isDefined(name) ? &scopes.read(name) : nullptr;
    }
    Variable* resolveExistingVariableFastMutable(const Name& name) { return scopes.findAssignable(name); }
    bool assignExistingVariableFast(const Name& name, const Variable& value);
    Variable& assignVariableFast(Name& name, Variable&& value, ScopeTarget target) {
        return scopes.findOrDeclare(name, target) = std::move(value);
    }

    // By its text, a name never means a parameter of a call in fast mode.
    const Variable* resolveVariablePtr(const kv::string& name) const;
    bool resolveVariable(const kv::string& name, Variable& out) const;
    bool assignExistingVariable(const kv::string& name, const Variable& value);
    void assignVariable(const kv::string& name, const Variable& value, ScopeTarget target);

    // ---- Calls (runtime/calls.cpp, fast_calls.cpp) ----

    // The callee may be a variable that the call itself overwrites. Which way a call goes is chosen where it
    // is made, so that it reaches the callee's own routine in one step; the rare ways share one.
    Variable invokeCallableFast(const Variable& callee, const Variable* args, size_t argc) {
        if (!callee.isFunction()) [[unlikely]] {
            return invokeRareCallable(callee, {args, argc});
        }
        const CallablePtr& callable = callee.callablePtr();
        if (callable->isNative) {
            return callable->builtinBody != nullptr ? invokeBuiltin(callable->builtinBody, {args, argc})
                                                    : invokeRareCallable(callee, {args, argc});
        }
        if (callable->fastBodyMode != FastBodyMode::None) {
            return invokeFast(callable, {args, argc});
        }
        return callable->isDecay ? invokeRareCallable(callee, {args, argc})
                                 : invokeInFrame(callable, {args, argc});
    }
    Variable invokeBuiltin(BuiltinBody body, Arguments args);
    Variable invokeFast(const CallablePtr& callee, Arguments args);
    Variable invokeInFrame(const CallablePtr& callee, Arguments args);
    // A value that is no function, a closure of the library or an embedder, or a coroutine.
    Variable invokeRareCallable(const Variable& callee, Arguments args);
    Variable pcallFunctionFast(const Variable* args, size_t argc);
    // Calls the first argument with the others. `outcome` is the result or, on failure, the message.
    bool invokeProtected(Arguments args, Variable& outcome);

    static void prepareFastCallableBody(ScriptCallable& callable);
    Variable invokeInFastMode(const ScriptCallable& callable, Arguments args);
    Variable evaluateFastCallableReturn(const ScriptCallable& callable);
    // These two take a function that givesOneFastValue, and always make the call. A result that is not the
    // scalar evaluator's goes to `value`, and so does the message of a guard that the second finds true.
    FastScalarValue tryEvaluateFastCallableScalar(CallablePtr callee, Arguments args, Variable& value);
    FastScalarValue tryEvaluateProtectedFastCallableScalar(CallablePtr callee, Arguments args, bool& ok,
                                                           Variable& value);
    // This one stops where the scalar evaluator declines, and finishFastCall can go on from there.
    FastScalarValue tryEvaluateFastCallableScalar(const ScriptCallable& callable, Arguments args,
                                                  Recollection::Entries& evaluated);
    Variable finishFastCall(DeclinedCall& declined);
    // Gathers the results of a function in fast mode; false when a soft error has cut the call short.
    bool invokeForFastResults(CallablePtr callee, Arguments args, ArgumentList& results);

    static bool isTruthy(const Variable& value) { return value.isBool() ? value.asBool() : !value.isNil(); }

    // ---- Executors (frontend/linked_program.cpp, bytecode_executor.cpp, runtime/line_interpreter.cpp) ----

    ProgramPtr linkProgram(BytecodeProgram compiled);
    Variable runBytecodeInternal(const BytecodeProgram& program); // runs a linked copy
    Variable runBytecodeProgram(const ProgramPtr& program);

    // Each runs from `index` to the end of that block, and leaves `index` at the line where it stopped.
    Variable executeParsedBlock(const LineRange& lines, size_t& index, BlockSignal& signal);
    Variable executeBlock(const kv::vector<kv::string>& sourceLines, size_t& index, BlockSignal& signal);

    // ---- Coroutines (runtime/coroutine.cpp, coroutine_turn.cpp) ----

    void startCoroutine(const CallablePtr& callable, Arguments args);
    // What the executors call after a statement.
    void offerCoroutineTurn() {
        if (scheduledCoroutine) [[unlikely]] {
            serviceScheduledCoroutineTurnNoThrow();
        }
    }
    void serviceScheduledCoroutineTurnNoThrow() noexcept;
    void serviceScheduledCoroutineTurn();
    // True when the coroutine has finished.
    bool executeCoroutineTurn(CoroutineState& state);

    // ---- State ----

    const Variable nil; // for what hands out a reference to a value that is missing
    NameTable globalSlots;
    const Name& stringLibrary = globalSlots.intern("string");
    kv::mt19937 randomEngine;
    uint64_t startTick = 0;

    // The execution context, which a coroutine's turn exchanges for its own.
    ScopeStack scopes{kProgramScopes};
    kv::vector<const kv::string*> scriptDirectoryStack;
    kv::vector<const kv::string*> scriptPathStack;
    uint64_t locationChanges = 0; // grows with every push, pop and exchange of the two stacks above
    kv::vector<Arguments> varargsStack;
    size_t callDepth = 0;
    kv::vector<size_t> protectedCallDepths;
    bool softRaisedErrorPending = false;
    size_t softRaisedErrorDepth = 0;
    kv::string softRaisedErrorMessage;

    Recollection::Entries recollections;

    // What an error report quotes.
    uint32_t currentLineIndex = 0;
    const kv::string* currentLine = nullptr;
    const kv::string* interruptedLine = nullptr; // the program's, during a turn
    const Token* currentToken = nullptr;

    kv::shared_ptr<CoroutineState> scheduledCoroutine;
    kv::shared_ptr<CoroutineState> pendingCoroutine; // started during a turn; takes over when that ends
    bool inCoroutineTurn = false;
    bool coroutineSwitchRequested = false;

    struct ScriptFileCacheEntry {
        kv::string source; // the entry is good while the file holds these bytes
        CallablePtr callable;
    };
    kv::unordered_map<kv::string, ScriptFileCacheEntry> scriptFileCache; // by resolved path

    mutable kv::unordered_map<const Table*, TableCacheEntry> tableCaches;
    mutable uint32_t tableCachePruneCounter = 0; // entries made and keys sorted since the last pruning
    kv::unordered_map<kv::string, CompiledGsubPattern> patternCache;

    // Programs refer to this weakly. It is the last member, so none of them finds a half-destroyed
    // interpreter.
    kv::shared_ptr<KorvelScript*> self = kv::make_shared<KorvelScript*>(this);
};
