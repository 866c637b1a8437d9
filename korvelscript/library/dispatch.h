// The builtins that have a number, and so can be called without a function value.
#pragma once

#include "korvelscript/runtime/callable.h"

// Null when a call by that number has nothing to do.
BuiltinBody builtinBodyOf(BuiltinId id);
