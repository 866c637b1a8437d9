// The exceptions that end a run early. An error keeps its bare message and its line apart. It comes in two
// types, so that one raised under `pcall` passes every handler on its way there.
#pragma once

#include "runtime/support/exception.h"
#include "runtime/support/size_limit.h"
#include "runtime/support/stack_guard.h"

namespace korvel::lua {

struct RuntimeError : kv::runtime_error {
    RuntimeError(const kv::string& message, uint32_t line) : runtime_error(message), line(line) {}

    uint32_t line;
    bool hasLine = true;
};

struct ProtectedRuntimeError {
    kv::string message;
    uint32_t line;
    bool hasLine = true;
};

// Thrown by `os.exit`, and caught only where the run began.
struct ExitSignal {
    int32_t code;
};

// A `break` that has left its function, on its way to the nearest loop of a caller.
struct BreakSignal {
    uint32_t line;
};

// The protected calls now running, in all the interpreters of the program.
inline constinit int32_t gLuaProtectedDepth = 0;

// The message is the pieces joined. They are plain views, so a check costs its caller no cleanup code.
[[noreturn, gnu::cold]] void failRuntime(uint32_t line, kv::string_view first, kv::string_view second = {},
                                         kv::string_view third = {});

[[noreturn, gnu::cold]] void failStackOverflow(uint32_t line);

[[gnu::always_inline]] inline void requireStack(uint32_t line) {
    if (kv::stackExhausted()) {
        failStackOverflow(line);
    }
}

// For a string of `count` times `length` bytes that is about to be made.
inline void requireStringFits(uint32_t line, uint64_t length, uint64_t count = 1) {
    if (kv::stringTooLarge(length, count)) {
        failRuntime(line, "string is too large");
    }
}

// Runs the action, and raises a plain exception from it again as a run-time error at the line.
template <typename Action>
[[gnu::always_inline]] inline auto blamingLine(uint32_t line, Action action, kv::string_view prefix = {}) {
    try {
        return action();
    } catch (const RuntimeError&) {
        throw;
    } catch (const kv::exception& error) {
        failRuntime(line, prefix, error.what());
    }
}

} // namespace korvel::lua
