// The local variables of one scope while it runs. An environment that a closure could capture is shared and
// keeps its parent alive; any other is a local object of the evaluator, and only points to its parent.
#pragma once

#include "korvellua/runtime/value_list.h"

namespace korvel::lua {

using EnvironmentPtr = kv::shared_ptr<Environment>;

struct Environment {
    static constexpr uint32_t kInlineSlots = 8;

    // Both make a stack environment: an empty frame for a call, or a scope within another.
    explicit Environment(LuaVM::Impl& interpreter) : interpreter(interpreter) {}
    Environment(Environment& enclosing, uint32_t slotCount)
        : interpreter(enclosing.interpreter), parentPointer(&enclosing) {
        slots.resize(slotCount);
    }

    void setParent(EnvironmentPtr enclosing) {
        parent = std::move(enclosing);
        parentPointer = parent.get();
    }

    LuaVM::Impl& interpreter; // good only while the scope runs
    EnvironmentPtr parent;
    Environment* parentPointer = nullptr;
    bool isShared = false;
    SmallValueStore<kInlineSlots> slots;
};

// A shared environment, held for as long as its scope runs.
//
// A function kept in a local of the scope that made it holds that scope's environment, which holds the
// function. Cycles are not collected, but this one is so common that it is looked for when the scope ends.
class SharedScope {
public:
    SharedScope(LuaVM::Impl& interpreter, EnvironmentPtr parent);
    SharedScope(const SharedScope&) = delete;
    ~SharedScope();

    Environment* get() const { return environment.get(); }
    Environment* operator->() const { return get(); }

private:
    const EnvironmentPtr environment;
};

inline Environment* resolveLocalEnvironment(Environment* env, int32_t depth) {
    for (; depth > 0; --depth) {
        env = env->parentPointer;
    }
    return env;
}

// Empty for a stack environment.
inline EnvironmentPtr requireSharedEnvironment(Environment* env) {
    return env->isShared ? EnvironmentPtr::sharing(*env) : nullptr;
}

} // namespace korvel::lua
