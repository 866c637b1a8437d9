// Putting a value into a variable or an element that has been named already. `operation` is kPlainAssignment
// or the first character of a compound operator. A plain store makes what is missing; a compound one fails.
#pragma once

#include "korvelscript/korvelscript.h"

// `target op= value`, in place if it can be.
void applyCompound(Variable& target, char operation, const Variable& value);

inline void storeInto(Variable& target, char operation, Variable&& value) {
    if (operation == kPlainAssignment) {
        target = std::move(value);
    } else if (operation == '+' && target.isInt() && value.isInt()) {
        target.setInt(addInts(target.asInt(), value.asInt()));
    } else {
        applyCompound(target, operation, value);
    }
}

// The same for a value that stays where it is, which is then no part of the target.
inline void storeInto(Variable& target, char operation, const Variable& value) {
    if (operation == kPlainAssignment) {
        target = value;
    } else if (operation == '+' && target.isInt() && value.isInt()) {
        target.setInt(addInts(target.asInt(), value.asInt()));
    } else {
        applyCompound(target, operation, value);
    }
}

// An empty array for a key that is a position, and otherwise an empty table.
Variable freshContainerFor(const Variable& key);

void storeElement(KorvelScript& script, Variable& container, const Variable& key, char operation,
                  Variable&& value);

// `root[k1]...[kn] = value`. Gives what that element now holds.
Variable storeNested(KorvelScript& script, Variable& root, Arguments keys, char operation, Variable value);
