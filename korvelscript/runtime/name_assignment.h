// `name = value` and its compound forms as the bytecode runs them: the commonest statement of a loop. A value
// that is a scalar is stored as it is, and updates its target by the rules of scalars.
#pragma once

#include "korvelscript/runtime/assignment.h"

void updateByScalar(KorvelScript& script, const Assignment& assignment, FastScalarValue scalar);
void assignUnlikelyScalar(KorvelScript& script, const Assignment& assignment);

// Whether the value is a path that no attempt at a scalar goes before, which assignPath then stores.
bool isPathValue(const Assignment& assignment);
void assignPath(KorvelScript& script, const Assignment& assignment);

// Left to itself, the compiler makes this a call, which a counting loop pays for.
[[gnu::always_inline]] inline void storeScalar(KorvelScript& script, const Assignment& assignment,
                                               FastScalarValue scalar) {
    if (assignment.isPlain()) {
        assignFastScalarToVariable(script.scopes.findOrDeclare(*assignment.firstName, assignment.scope),
                                   scalar);
        return;
    }
    Variable* counter = script.resolveExistingVariableFastMutable(*assignment.firstName);
    if (assignment.operation == '+' && counter != nullptr && counter->isInt() &&
        scalar.is(FastScalarKind::Int)) {
        counter->setInt(addInts(counter->asInt(), scalar.intValue()));
    } else if (assignment.operation == '-' && counter != nullptr && counter->isInt() &&
               scalar.is(FastScalarKind::Int)) {
        counter->setInt(subtractInts(counter->asInt(), scalar.intValue()));
    } else {
        updateByScalar(script, assignment, scalar);
    }
}

[[gnu::always_inline]] inline void executeFastAssign(FastEvaluator& evaluator, const Assignment& assignment,
                                                     Variable& result) {
    clearResult(result);
    if (assignment.likelyScalar != nullptr) [[likely]] {
        if (const FastScalarValue scalar =
                evaluator.tryEvaluateFastExpressionScalarNode(*assignment.likelyScalar)) {
            storeScalar(evaluator.script, assignment, scalar);
            return;
        }
    }
    assignUnlikelyScalar(evaluator.script, assignment);
}
