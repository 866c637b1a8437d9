// Between the values of scripts and the public ones. Tables, arrays and maps are copied, to any depth and
// without recursion, and one that is reached twice is copied twice, into two copies that share nothing. Only
// a container that contains itself is refused.
#pragma once

#include "korvellua/runtime/value.h"

namespace korvel::lua {

// A pure sequence becomes an array and any other table a map. Throws a plain `kv::runtime_error` for
// userdata, an iterator or a table that contains itself.
LuaValue valueToPublic(const Value& value);

// A map key that reads as a decimal integer becomes an integer key. Throws a plain `kv::runtime_error` for
// an array or map that contains itself.
Value publicToValue(const LuaValue& value);

} // namespace korvel::lua
