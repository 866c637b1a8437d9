// What a call sets up for as long as it runs, in whichever way its body is run.
#pragma once

#include "korvelscript/korvelscript.h"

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
}

template <class Code>
inline void leaveScript(KorvelScript& script, const Code& code) {
    if (!code.scriptDirectory.empty()) {
        script.scriptDirectoryStack.pop_back();
    }
    if (!code.scriptPath.empty()) {
        script.scriptPathStack.pop_back();
    }
}

// Pushes the variable arguments and the function's script.
inline void enterCall(KorvelScript& script, const ScriptCallable& callable, Arguments args) {
    if (callable.isVariadic) {
        script.varargsStack.push_back(args.subspan(callable.parameters.size()));
    }
    if (callable.hasDirectory) {
        script.scriptDirectoryStack.push_back(&callable.scriptDirectory);
    }
    if (callable.hasPath) {
        script.scriptPathStack.push_back(&callable.scriptPath);
    }
}

// The same for the length of a call, with the parameters in a scope of the given kind.
template <class Scope>
class CallGuard {
public:
    CallGuard(KorvelScript& interpreter, const ScriptCallable& function, Arguments args)
        : scope(interpreter.scopes, function.parameters, args), script(interpreter), callable(function) {
        enterCall(script, callable, args);
    }
    ~CallGuard() {
        leaveScript(script, callable);
        if (callable.isVariadic) {
            script.varargsStack.pop_back();
        }
    }

private:
    Scope scope;
    KorvelScript& script;
    const ScriptCallable& callable;
};

using FrameCallGuard = CallGuard<FrameScopeGuard>;
using FastCallGuard = CallGuard<FastCallScopeGuard>;
