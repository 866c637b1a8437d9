// What a call sets up for as long as it runs, in whichever way its body is run.
#pragma once

#include "korvelscript/korvelscript.h"

#include <cstdint>

// Every call counts, a builtin's too. This many fit in the stack of a KorvelBoot program with room to spare,
// so plain recursion fails at the same depth on every target.
constexpr size_t kMaxCallDepth = 2200;

class CallDepthGuard {
public:
    explicit CallDepthGuard(KorvelScript& script) : depth(script.callDepth) {
        if (depth == kMaxCallDepth) [[unlikely]] {
            throwStackOverflow();
        }
        requireStackRoom();
        ++depth;
    }
    CallDepthGuard(const CallDepthGuard&) = delete;
    CallDepthGuard& operator=(const CallDepthGuard&) = delete;
    ~CallDepthGuard() { --depth; }

private:
    size_t& depth;
};

// Pushes the directory and the path that a program comes from, each unless it is empty.
template <class Code>
inline void enterScript(KorvelScript& script, const Code& code) {
    if (!code.scriptDirectory.empty()) {
        script.scriptDirectoryStack.push_back(&code.scriptDirectory);
    }
    if (!code.scriptPath.empty()) {
        script.scriptPathStack.push_back(&code.scriptPath);
    }
    ++script.locationChanges;
}

template <class Code>
inline void leaveScript(KorvelScript& script, const Code& code) {
    if (!code.scriptDirectory.empty()) {
        script.scriptDirectoryStack.pop_back();
    }
    if (!code.scriptPath.empty()) {
        script.scriptPathStack.pop_back();
    }
    ++script.locationChanges;
}

// What entering a call has pushed, so that leaving it pops that and reads nothing else.
enum CallPushes : uint8_t {
    kPushedNothing = 0,
    kPushedVarargs = 1,
    kPushedDirectory = 2,
    kPushedPath = 4,
};

// Only the top of a location stack is ever read, so a location that is already there in the same bytes is not
// pushed again: most calls go to a function of the script that is running.
inline uint8_t pushLocation(kv::vector<const kv::string*>& stack, const kv::string& location,
                            uint8_t pushed) {
    if (!stack.empty() && stack.back()->sharesBytesWith(location)) {
        return kPushedNothing;
    }
    stack.push_back(&location);
    return pushed;
}

// A function whose locations were all found on top is told so, with the count of changes that it holds for.
[[gnu::noinline]] inline uint8_t enterLocations(KorvelScript& script, const ScriptCallable& callable) {
    uint8_t pushed = kPushedNothing;
    if (callable.hasDirectory) {
        pushed |= pushLocation(script.scriptDirectoryStack, callable.scriptDirectory, kPushedDirectory);
    }
    if (callable.hasPath) {
        pushed |= pushLocation(script.scriptPathStack, callable.scriptPath, kPushedPath);
    }
    if (pushed != kPushedNothing) {
        ++script.locationChanges;
    } else {
        callable.locationsFoundBy = &script;
        callable.locationsFoundAt = script.locationChanges;
    }
    return pushed;
}

// Pushes the variable arguments and the function's script.
inline uint8_t enterCall(KorvelScript& script, const ScriptCallable& callable, Arguments args) {
    uint8_t pushed = kPushedNothing;
    if (callable.isVariadic) {
        script.varargsStack.push_back(args.subspan(callable.parameters.size()));
        pushed = kPushedVarargs;
    }
    if (callable.locationsFoundAt != script.locationChanges || callable.locationsFoundBy != &script)
        [[unlikely]] {
        pushed |= enterLocations(script, callable);
    }
    return pushed;
}

inline void leaveCall(KorvelScript& script, uint8_t pushed) {
    if (pushed == kPushedNothing) [[likely]] {
        return;
    }
    if ((pushed & kPushedPath) != 0) {
        script.scriptPathStack.pop_back();
    }
    if ((pushed & kPushedDirectory) != 0) {
        script.scriptDirectoryStack.pop_back();
    }
    if ((pushed & (kPushedPath | kPushedDirectory)) != 0) {
        ++script.locationChanges;
    }
    if ((pushed & kPushedVarargs) != 0) {
        script.varargsStack.pop_back();
    }
}

// The same for the length of a call, with the parameters in a scope of the given kind.
template <class Scope>
class CallGuard {
public:
    CallGuard(KorvelScript& interpreter, const ScriptCallable& function, Arguments args)
        : scope(interpreter.scopes, function.parameters, args), script(interpreter),
          pushed(enterCall(interpreter, function, args)) {}
    ~CallGuard() { leaveCall(script, pushed); }

private:
    Scope scope;
    KorvelScript& script;
    uint8_t pushed;
};

using FrameCallGuard = CallGuard<CallFrameScopeGuard>;
using FastCallGuard = CallGuard<FastCallScopeGuard>;
