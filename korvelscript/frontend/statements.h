// The statements that mean the same in all four executors: the bytecode executor, its inline form, the line
// interpreter and a coroutine's turn. Each of those keeps only its own way from one statement to the next.
//
// A block has a value, that of the last expression statement in it, and `result` below is where it is kept.
// None of these functions reports a soft error to its caller, who asks the interpreter.
#pragma once

#include "korvelscript/frontend/evaluation.h"
#include "korvelscript/frontend/linked_program.h"
#include "korvelscript/korvelscript.h"
#include "korvelscript/runtime/assignment.h"

constexpr const char* kAfterIfCondition = "Unexpected token after if condition";
constexpr const char* kAfterWhileCondition = "Unexpected token after while condition";
constexpr const char* kAfterUntilCondition = "Unexpected token after until condition";
constexpr const char* kStrayBreak = "break used outside a loop";

bool evaluateConditionTokens(KorvelScript& script, const Statement& line, const char* trailingMessage);

inline bool evaluateLineCondition(FastEvaluator& evaluator, const Statement& line,
                                  const char* trailingMessage) {
    return line.condition != nullptr ? evaluateFastCondition(evaluator, *line.condition)
                                     : evaluateConditionTokens(evaluator.script, line, trailingMessage);
}

inline bool evaluateLineCondition(KorvelScript& script, const Statement& line, const char* trailingMessage) {
    FastEvaluator evaluator(script);
    return evaluateLineCondition(evaluator, line, trailingMessage);
}

// For the line that closes a `repeat`, which may be an `end`.
bool evaluateUntilCondition(KorvelScript& script, const Statement& line);

void executeExpressionStatement(KorvelScript& script, const Statement& line, Variable& result);

inline void executeSimpleStatement(KorvelScript& script, const Statement& line, Variable& result) {
    if (!executeAssignment(script, line, result)) {
        executeExpressionStatement(script, line, result);
    }
}

// False when a soft error has cut it short.
bool evaluateReturnValues(KorvelScript& script, const Statement& line, ArgumentList& values);
Variable evaluateReturnList(KorvelScript& script, const Statement& line);

// Nil, the one value, or a multivalue of several.
inline Variable evaluateReturn(KorvelScript& script, const Statement& line) {
    return line.returnValues.size() == 1 ? evaluateFastExpression(script, *line.returnValues[0])
                                         : evaluateReturnList(script, line);
}

// Completes `callable`, which has its body and its script, from the declaration line, and stores it.
void declareFunction(KorvelScript& script, const Statement& line, const CallablePtr& callable);

// Declares the function at `index` for the line interpreter to run, and gives the index of its `end`.
size_t declareInterpretedFunction(KorvelScript& script, const LineRange& lines, size_t index);

// What an error is reported near when no token is current.
kv::string_view firstTokenOf(const Statement* line);

// Gives the scheduled coroutine its turn when a statement ends, in whatever way.
class CoroutineTurnGuard {
public:
    explicit CoroutineTurnGuard(KorvelScript& interpreter) : script(interpreter) {}
    CoroutineTurnGuard(const CoroutineTurnGuard&) = delete;
    CoroutineTurnGuard& operator=(const CoroutineTurnGuard&) = delete;
    ~CoroutineTurnGuard() { script.offerCoroutineTurn(); }

private:
    KorvelScript& script;
};
