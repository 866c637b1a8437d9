// Which bytes a call of `string['byte']` selects, for the evaluators that want them without a multivalue.
#pragma once

#include "korvelscript/runtime/variable.h"

// A part of the first argument. Fails as the builtin does.
kv::string_view stringByteRange(Arguments args);

// Whether the call gives at most one value, or else fails.
bool stringByteRangeReturnsScalar(const Variable* args, size_t argc);
