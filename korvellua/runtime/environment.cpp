/*
 * Makes the shared environment of a scope, and breaks the cycle with its own closures when the
 * scope ends.
 */
#include "korvellua/runtime/environment.h"

namespace korvel::lua {

SharedScope::SharedScope(LuaVM::Impl& interpreter, EnvironmentPtr parent)
    : environment(kv::make_shared<Environment>(interpreter)) {
    environment->isShared = true;
    environment->setParent(std::move(parent));
}

SharedScope::~SharedScope() {
    const auto isPrivateClosure = [&](const Value& slot) {
        return slot.isFunction() && slot.get<FunctionPtr>().use_count() == 1 &&
               slot.get<FunctionPtr>()->closure == environment;
    };
    ValueList& slots = environment->slots;
    const auto heldFromWithin =
        static_cast<uint32_t>(std::count_if(slots.begin(), slots.end(), isPrivateClosure));
    // Each counted closure holds one reference and this scope one, so with two closures a count of
    // 3 means no other holder.
    if (environment.use_count() == heldFromWithin + 1) {
        slots.resize(0);
    }
}

} // namespace korvel::lua
