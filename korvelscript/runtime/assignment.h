// Assignment statements. Keys are evaluated first, then values, and only then is any variable looked up, so
// whatever those evaluations do to the variables is safe. A soft error among them cancels the stores.
#pragma once

#include "korvelscript/frontend/fast_evaluator.h"
#include "korvelscript/korvelscript.h"

// False, with nothing done, for a line that is no assignment. `result` becomes nil, except in the general
// form, where it is what the last target received.
bool executeAssignment(KorvelScript& script, const Statement& line, Variable& result);

// The form Name as the bytecode runs it: a scalar value updates its target by the rules of scalars.
void executeFastAssign(KorvelScript& script, const Statement& line, Variable& result);

// `a, b = f(...)`, in spread_call.cpp.
void spreadCall(KorvelScript& script, const Assignment& assignment);

// Gives the targets, which are plain names, these values in order and nil after them.
void storeByNames(KorvelScript& script, const Assignment& assignment, Arguments values,
                  size_t firstTarget = 0);

// `root[k1]...[kn] = value`, or a compound form of it, and gives the container of the last key. The plain
// form makes the containers that are missing on the way.
Variable& storeNested(KorvelScript& script, Variable& root, Arguments keys, char operation, Variable value);
