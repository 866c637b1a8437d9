// What KorvelScript throws besides kv::runtime_error.
#pragma once

#include "runtime/support/exception.h"
#include "runtime/support/stack_guard.h"
#include "runtime/support/string.h"

#include <utility>

// `error` or a failed `assert` outside any protected call.
class RaisedScriptError : public kv::exception {
public:
    explicit RaisedScriptError(kv::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    kv::string message;
};

// Ends the running coroutine. It is no kv::exception, so that it passes through `pcall`.
struct CoroutineTerminated {};

// Calls nest too deeply, or there is no room left on the machine's stack.
[[noreturn, gnu::cold]] void throwStackOverflow();

// For whatever recurses as deep as a script's calls, blocks or expressions nest.
inline void requireStackRoom() {
    if (kv::stackExhausted()) {
        throwStackOverflow();
    }
}
