// The builtins that have a number, and so can be called without a function value.
#pragma once

#include "korvelscript/runtime/callable.h"

// Null for a number that no builtin has.
BuiltinBody builtinBodyOf(BuiltinId id);
