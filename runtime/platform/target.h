// All that differs between a flat image and a Linux program. Each target links its own definitions.
#pragma once

#include "runtime/platform/program_api.h"

extern "C" kv_program_api kv_program_api_block;

namespace kv {

// Halts the machine. There is no way back to the host.
[[noreturn]] void abort();

// The bytes of stack that recursion may use below the shell.
size_t stackBudget();

} // namespace kv
