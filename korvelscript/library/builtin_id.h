// The numbers of the builtins that the evaluators know. A function value carries its number, so a builtin is
// recognised under any name that it has been given. Bytecode files store these numbers.
#pragma once

#include "runtime/support/string_view.h"

#include <cstdint>

enum class BuiltinId : uint8_t {
    None,
    Assert,
    GetTimeMs,
    ToString,
    ToNumber,
    Error,
    Pcall,
    Load,
    Pairs,
    Ipairs,
    Next,
    Select,
    CollectGarbage,
    Len,
    StringLen,
    StringUpper,
    StringSub,
    StringFind,
    StringMatch,
    StringGmatch,
    StringByte,
    StringFormat,
    StringGsub,
    TableInsert,
    TableRemove,
    TableConcat,
    TableSort,
    MathFloor,
    MathCeil,
    MathAbs,
    MathMin,
    MathMax,
    MathSin,
    MathCos,
    MathRad,
    MathLog,
    MathSqrt,
    Utf8Len,
};

// The number of a global ("len") or library entry ("math.floor"); None for any other name.
BuiltinId builtinIdFromName(kv::string_view name);
