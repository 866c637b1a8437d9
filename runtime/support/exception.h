// The exceptions of the runtime and of the interpreters.
#pragma once

#include "runtime/support/string.h"

namespace kv {

class exception {
public:
    virtual ~exception() = default;
    virtual const char* what() const noexcept = 0;
};

class runtime_error : public exception {
public:
    explicit runtime_error(string message) : message_(std::move(message)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    // The whole text, where `what` stops at a NUL byte.
    const string& message() const noexcept { return message_; }

private:
    string message_;
};

} // namespace kv
