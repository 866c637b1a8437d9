// Assignment statements. Keys are evaluated first, then values, and only then is any variable looked up, so
// whatever those evaluations do to the variables is safe. A soft error among them cancels the stores.
#pragma once

#include "korvelscript/frontend/evaluation.h"
#include "korvelscript/korvelscript.h"

// One for each AssignmentForm. The first is in name_assignment.cpp and the last in spread_call.cpp.
void assignName(KorvelScript& script, const Assignment& assignment);
void assignElement(KorvelScript& script, const Assignment& assignment);
// The same where the key and the value are variables or constants, as isElementOfPlaces says.
bool isElementOfPlaces(const Assignment& assignment);
void assignElementOfPlaces(KorvelScript& script, const Assignment& assignment);
void assignNestedElement(KorvelScript& script, const Assignment& assignment);
// The same where every key is a variable or a constant and the value makes no call.
bool isNestedElementOfPlaces(const Assignment& assignment);
void assignNestedElementOfPlaces(KorvelScript& script, const Assignment& assignment);
void assignNameList(KorvelScript& script, const Assignment& assignment);
void assignPairs(KorvelScript& script, const Assignment& assignment, Variable& result);
// The same for pairs whose elements are at hand, as Assignment::elementsAtHand says.
void assignPairsAtHand(KorvelScript& script, const Assignment& assignment, Variable& result);
void assignGeneral(KorvelScript& script, const Assignment& assignment, Variable& result);
void spreadCall(KorvelScript& script, const Assignment& assignment);

// Gives the targets, which are plain names, these values in order and nil after them.
void storeByNames(KorvelScript& script, const Assignment& assignment, Arguments values,
                  size_t firstTarget = 0);

inline void clearResult(Variable& result) {
    if (!result.isNil()) [[unlikely]] {
        result.setNil();
    }
}

// False, with nothing done, for a line that is no assignment. `result` becomes nil, except in the general
// form, where it is what the last target received.
inline bool executeAssignment(KorvelScript& script, const Statement& line, Variable& result) {
    const Assignment& assignment = line.assignment;
    if (assignment.form == AssignmentForm::None) {
        return false;
    }
    clearResult(result);
    switch (assignment.form) {
    case AssignmentForm::Name:
        assignName(script, assignment);
        break;
    case AssignmentForm::Element:
        assignElement(script, assignment);
        break;
    case AssignmentForm::NestedElement:
        assignNestedElement(script, assignment);
        break;
    case AssignmentForm::NameList:
        assignNameList(script, assignment);
        break;
    case AssignmentForm::SpreadCall:
        spreadCall(script, assignment);
        break;
    case AssignmentForm::Pairs:
        assignPairs(script, assignment, result);
        break;
    default:
        assignGeneral(script, assignment, result);
        break;
    }
    return true;
}
