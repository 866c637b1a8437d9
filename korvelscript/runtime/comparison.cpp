// Equality and order of values. Neither looks inside a container, so both end on any data.

#include "korvelscript/korvelscript.h"
#include "korvelscript/runtime/arithmetic.h"

namespace {

// Each comparison counts as 0 or 1, so 3 against 5 gives 0 - 1 = -1. Nothing is subtracted from
// the numbers themselves, so no difference can overflow.
template <class Number>
int threeWay(Number a, Number b) {
    return (a > b) - (a < b);
}

[[noreturn, gnu::cold]] void throwNotComparable(VarType a, VarType b) {
    throwRuntimeError("Cannot compare ", KorvelScript::typeName(a) + " with " + KorvelScript::typeName(b));
}

} // namespace

bool KorvelScript::variablesEqual(const Variable& a, const Variable& b) {
    // Values of different types are equal only when both are numbers: 2 equals 2.0, but not "2".
    if (a.type != b.type) {
        return a.isNumeric() && b.isNumeric() && toDouble(a) == toDouble(b);
    }
    switch (a.type) {
    case VarType::Not:
        return true;
    case VarType::Int:
        return a.asInt() == b.asInt();
    case VarType::Float:
        return a.asFloat() == b.asFloat();
    case VarType::String:
        return a.asString() == b.asString();
    case VarType::Raw:
        return a.asRaw() == b.asRaw();
    case VarType::Bool:
        return a.asBool() == b.asBool();
    case VarType::Pointer:
        return a.asPointer() == b.asPointer();
    case VarType::Array:
        // Containers and functions are compared by pointer: two arrays with the same items are
        // unequal unless they are one object.
        return a.arrayPtr() == b.arrayPtr();
    case VarType::MultiValue:
        return a.multiPtr() == b.multiPtr();
    case VarType::Table:
        return a.tablePtr() == b.tablePtr();
    case VarType::Function:
        return a.callablePtr() == b.callablePtr();
    }
    return false;
}

int KorvelScript::compareVariables(const Variable& a, const Variable& b) {
    if (a.isNumeric() && b.isNumeric()) {
        return threeWay(toDouble(a), toDouble(b));
    }
    // One string is not enough: a string against a number throws, though variablesEqual just says
    // false.
    if (!a.isString() || !b.isString()) {
        throwNotComparable(a.type, b.type);
    }
    // Only the sign of compare's result has a meaning, so it is brought to -1, 0 or 1.
    return threeWay(a.asString().compare(b.asString()), 0);
}
