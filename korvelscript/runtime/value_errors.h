// How operations on values fail. They throw plain texts, of which the running executor makes a report. The
// throwing is kept out of line, so that a check costs its caller no more than a branch.
#pragma once

#include "runtime/support/size_limit.h"
#include "runtime/support/string_view.h"

#include <cstdint>

// Throws a kv::runtime_error whose text is the pieces joined.
[[noreturn, gnu::cold]] void throwRuntimeError(const char* message);
[[noreturn, gnu::cold]] void throwRuntimeError(const char* message, kv::string_view detail,
                                               const char* ending = "");
[[noreturn, gnu::cold]] void throwDivisionByZero();
[[noreturn, gnu::cold]] void throwNotNumeric();

inline void require(bool condition, const char* message) {
    if (!condition) {
        throwRuntimeError(message);
    }
}

// To be asked before a string or an array is given that size.
inline void requireStringSize(uint64_t bytes) {
    require(!kv::stringTooLarge(bytes), "String would be larger than 256 MiB");
}

inline void requireArraySize(uint64_t elements) {
    require(!kv::arrayTooLarge(elements), "Array would be larger than 256 MiB");
}
