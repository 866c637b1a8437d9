/*
 * Raises run-time errors, stack overflow included, through one function.
 */
#include "korvellua/runtime/errors.h"

namespace korvel::lua {

void failRuntime(uint32_t line, kv::string_view first, kv::string_view second, kv::string_view third) {
    if (gLuaProtectedDepth > 0) {
        // This type has no base class, so the handlers in blamingLine let it pass.
        throw ProtectedRuntimeError{kv::concat({first, second, third}), line};
    }
    throw RuntimeError(kv::concat({first, second, third}), line);
}

void failStackOverflow(uint32_t line) {
    failRuntime(line, "stack overflow");
}

} // namespace korvel::lua
