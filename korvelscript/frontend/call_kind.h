// What the scalar evaluator makes of a callee. A builtin is known by the number that its value carries, under
// whatever name a script has given it.
#pragma once

#include "korvelscript/runtime/callable.h"

enum class CallKind : uint8_t {
    Declined,
    Numeric,    // a builtin of numbers, whose arguments are scalars too
    Dispatched, // a builtin that gives a scalar for arguments of any type
    General,    // a function in fast mode, or a callee that has yet to be evaluated
};

constexpr CallKind callKindOf(BuiltinId id) {
    switch (id) {
    case BuiltinId::ToNumber:
    case BuiltinId::Len:
    case BuiltinId::StringLen:
    case BuiltinId::StringByte:
    case BuiltinId::Utf8Len:
        return CallKind::Dispatched;
    case BuiltinId::GetTimeMs:
        return CallKind::Numeric;
    default:
        return id >= BuiltinId::MathFloor && id <= BuiltinId::MathSqrt ? CallKind::Numeric
                                                                       : CallKind::Declined;
    }
}

inline bool mayGiveScalar(const Variable& callee) {
    if (!givesOneFastValue(callee)) {
        return false;
    }
    const ScriptCallable& callable = *callee.callablePtr();
    return callable.fastReturnLine->returnValues[0]->attempt != Attempt::Pointless ||
           callable.fastBodyMode == FastBodyMode::GuardedReturn;
}

inline CallKind callKindOf(const Variable& callee) {
    if (const BuiltinId id = builtinIdOf(callee); id != BuiltinId::None) {
        return callKindOf(id);
    }
    return mayGiveScalar(callee) ? CallKind::General : CallKind::Declined;
}
