// What the forms of assignment share: evaluating their keys and values, and storing under a name.
#pragma once

#include "korvelscript/frontend/evaluation.h"
#include "korvelscript/frontend/token_evaluator.h"
#include "korvelscript/runtime/stores.h"

[[gnu::noinline]] inline Variable evaluateOperandTokens(KorvelScript& script, const Operand& operand) {
    TokenEvaluator tokens(script, operand.first);
    Variable value = tokens.evaluateExpression();
    if (tokens.position() != operand.end) {
        tokens.fail("Unexpected token in assignment expression", "EOF");
    }
    return value;
}

// An element that a path finds is read in its place, as the path's rule would read it first.
[[gnu::noinline]] inline Variable evaluateCompiledOperand(KorvelScript& script, const Expression& compiled) {
    const Variable* element = compiled.isPath ? FastEvaluator(script).follow(compiled) : nullptr;
    return element != nullptr ? *element : evaluateFastExpression(script, compiled);
}

// A variable or a constant is read in its place, as both evaluators would read it, and so is an element that
// a path finds at hand.
inline Variable evaluateOperand(KorvelScript& script, const Operand& operand) {
    const Expression* compiled = operand.compiled;
    if (compiled == nullptr) {
        return evaluateOperandTokens(script, operand);
    }
    if (compiled->inPlace != nullptr) {
        return script.scopes.read(*compiled->inPlace);
    }
    const Variable* element = FastEvaluator(script).elementAtHand(*compiled);
    return element != nullptr ? *element : evaluateCompiledOperand(script, *compiled);
}

inline void evaluateOperands(KorvelScript& script, const kv::vector<Operand>& operands,
                             ArgumentList& values) {
    for (const Operand& operand : operands) {
        values.append([&] { return evaluateOperand(script, operand); });
    }
}

// The compiled form is only a faster way to the same value. It cannot tell which token an error is near, but
// it changes nothing either, so the tokens can be evaluated after all to make the error again.
inline Variable evaluatePureValue(KorvelScript& script, const Assignment& assignment) {
    try {
        script.currentToken = assignment.values[0].end - 1;
        return FastEvaluator(script).evaluateFastExpressionNode(*assignment.pureValue);
    } catch (const kv::runtime_error&) {
        return evaluateOperandTokens(script, assignment.values[0]);
    }
}

// Nil for a declaration without a value.
inline Variable evaluateLoneValue(KorvelScript& script, const Assignment& assignment) {
    if (assignment.pureValue != nullptr) {
        return evaluatePureValue(script, assignment);
    }
    if (assignment.steppingValue != nullptr) {
        return FastEvaluator(script).evaluateFastExpressionNode(*assignment.steppingValue);
    }
    return assignment.values.empty() ? Variable() : evaluateOperandTokens(script, assignment.values[0]);
}

[[noreturn, gnu::cold]] inline void throwMissing(const KorvelScript& script, const AssignmentTarget& target) {
    script.throwError("Variable not found: " + target.token->text, target.token->text);
}

inline Variable& existingVariable(KorvelScript& script, const AssignmentTarget& target) {
    Variable* variable = script.resolveExistingVariableFastMutable(*target.name);
    if (variable == nullptr) {
        throwMissing(script, target);
    }
    return *variable;
}

inline Variable& storeByName(KorvelScript& script, const Assignment& assignment,
                             const AssignmentTarget& target, Variable&& value) {
    if (assignment.isPlain()) {
        return script.assignVariableFast(*target.name, std::move(value), assignment.scope);
    }
    Variable& variable = existingVariable(script, target);
    applyCompound(variable, assignment.operation, value);
    return variable;
}
