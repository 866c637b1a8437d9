// What a function value points at: a builtin, a closure made by the library or an embedder, or a function
// written in a script. It is not changed once it has been made, but for what a call last found of its
// locations.
//
// A script function does not copy its statements. It shares the program that they are in, so declaring a
// function costs the same however long its body is.
#pragma once

#include "korvelscript/frontend/linked_program.h"
#include "korvelscript/library/builtin_id.h"
#include "korvelscript/runtime/variable.h"
#include "runtime/support/function.h"
#include "runtime/support/pointers.h"
#include "runtime/support/string.h"
#include "runtime/support/vector.h"

#include <cstddef>
#include <cstdint>

class KorvelScript;

using NativeFunction = kv::function<Variable(const kv::vector<Variable>&)>;
using BuiltinBody = Variable (KorvelScript::*)(Arguments);

// Some consecutive lines of a program, which they keep alive. They go by their index in the program, as
// their block links do.
struct LineRange {
    ProgramPtr source;
    size_t begin = 0;
    size_t end = 0;

    bool contains(size_t index) const { return index >= begin && index < end; }
    const Statement& operator[](size_t index) const { return source->statements[index]; }

    // Each follows the links of the line before `bodyStart`, and throws if they do not lead to a line here.
    size_t findMatchingElseOrEnd(size_t bodyStart, bool& isBranch) const;
    size_t findMatchingEnd(size_t bodyStart) const;
    size_t findMatchingUntil(size_t bodyStart) const;
};

// The bodies small enough to be called in fast mode: evaluated as an expression, with no statement run.
enum class FastBodyMode : uint8_t {
    None,
    Return,        // return ...
    GuardedReturn, // if ...; error("..."); end; return ...
};

struct ScriptCallable {
    bool isNative = true;
    bool isDecay = false; // calling it starts a coroutine
    bool isVariadic = false;
    bool isLoadedChunk = false;
    bool hasDirectory = false; // whether scriptDirectory, and scriptPath, are set: a call tests these instead
    bool hasPath = false;

    BuiltinBody builtinBody = nullptr; // called in place of nativeFunction when it is set
    NativeFunction nativeFunction;
    kv::string name;
    BuiltinId builtinId = BuiltinId::None;

    kv::vector<Name*> parameters;
    ProgramPtr program;                     // empty for a function that the line interpreter runs
    const LinkedChunk* bodyChunk = nullptr; // in the program, found once when the function is declared
    LineRange bodyLines;
    kv::string scriptDirectory;
    kv::string scriptPath;

    void setLocation(const kv::string& directory, const kv::string& path) {
        scriptDirectory = directory;
        scriptPath = path;
        hasDirectory = !directory.empty();
        hasPath = !path.empty();
    }

    // Which interpreter last found no location of this function to push, and how many times its location
    // stacks had changed then. While that count stands, the tops are the same and a call need not look.
    mutable const KorvelScript* locationsFoundBy = nullptr;
    mutable uint64_t locationsFoundAt = 0;

    FastBodyMode fastBodyMode = FastBodyMode::None;
    const Statement* fastConditionLine = nullptr;
    const Statement* fastReturnLine = nullptr;
    kv::string fastErrorMessage;
};

inline BuiltinId builtinIdOf(const Variable& callee) {
    return callee.isFunction() ? callee.callablePtr()->builtinId : BuiltinId::None;
}

// How many compiled expressions a function in fast mode returns; 0 for any other value.
inline size_t fastValueCount(const Variable& callee) {
    const Statement* line = callee.isFunction() ? callee.callablePtr()->fastReturnLine : nullptr;
    return line != nullptr ? line->returnValues.size() : 0;
}

inline bool givesOneFastValue(const Variable& callee) {
    return fastValueCount(callee) == 1;
}
