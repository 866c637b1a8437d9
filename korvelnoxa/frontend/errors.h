// The three shapes of a KorvelNoxa error: a bare message from a builtin or the bytecode reader, a
// compile error with chunk, line and column, and a machine error with chunk and line.
#pragma once

#include "runtime/support/string.h"

#include <cstdint>

namespace korvel::ruby {

struct Program;

// The line of an error that belongs to a whole call and to none of its instructions.
constexpr uint32_t kNoLine = 0;

constexpr const char* kCallStackTooDeep = "call stack is too deep";
constexpr const char* kConstantOutOfRange = "constant index is out of range";
constexpr const char* kUnableToOpenScript = "unable to open script file: ";

[[noreturn, gnu::cold, gnu::noinline]] void fail(const kv::string& message);
[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* message);

kv::string formatError(const kv::string& chunkName, uint32_t line, uint32_t column,
                       const kv::string& message);

[[noreturn, gnu::cold, gnu::noinline]] void runtimeError(const Program& program, uint32_t line,
                                                         const kv::string& message);
[[noreturn, gnu::cold, gnu::noinline]] void runtimeError(const Program& program, uint32_t line,
                                                         const char* message);

} // namespace korvel::ruby
