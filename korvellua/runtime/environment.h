// The local variables of one scope while it runs. An environment that a closure could capture is shared and
// keeps its parent alive; any other is a local object of the evaluator, and only points to its parent.
#pragma once

#include "korvellua/runtime/value_list.h"

namespace korvel::lua {

using EnvironmentPtr = kv::shared_ptr<Environment>;

struct Environment {
    static constexpr uint32_t kInlineSlots = 8;

    // A stack environment.
    [[gnu::always_inline]] explicit Environment(uint32_t slotCount = 0, Environment* enclosing = nullptr)
        : parentPointer(enclosing) {
        slots.padWithNil(slotCount);
    }

    [[gnu::always_inline]] ~Environment() = default;

    static EnvironmentPtr makeShared(uint32_t slotCount, EnvironmentPtr enclosing = nullptr) {
        auto environment = kv::make_shared<Environment>(slotCount);
        environment->isShared = true;
        environment->setParent(std::move(enclosing));
        return environment;
    }

    void setParent(EnvironmentPtr enclosing) {
        parent = std::move(enclosing);
        parentPointer = parent.get();
    }

    EnvironmentPtr parent;
    Environment* parentPointer;
    bool isShared = false;
    SmallValueStore<kInlineSlots> slots;
};

[[gnu::always_inline]] inline Environment* resolveLocalEnvironment(Environment* env, int32_t depth) {
    for (; depth > 0; --depth) {
        env = env->parentPointer;
    }
    return env;
}

// Empty for a stack environment.
inline EnvironmentPtr requireSharedEnvironment(Environment* env) {
    return env->isShared ? EnvironmentPtr::sharing(*env) : nullptr;
}

[[gnu::always_inline]] inline void clearEnvironmentSlots(Environment* env) {
    for (Value& slot : env->slots) {
        slot = {};
    }
}

} // namespace korvel::lua
