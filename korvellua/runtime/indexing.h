// Reading a key of any value: a table, a userdata object, or a string, whose methods are whatever the global
// `string` holds at the moment.
#pragma once

#include "korvellua/runtime/interpreter.h"

namespace korvel::lua {

Value indexValue(const Value& object, const Value& key, uint32_t line, Environment* env);
Value indexValue(const Value& object, const ConstantKey& key, uint32_t line, Environment* env);

} // namespace korvel::lua
