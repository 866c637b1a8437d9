#include "korvelscript/runtime/assignment.h"

#include "korvelscript/frontend/token_evaluator.h"
#include "korvelscript/runtime/stores.h"

namespace {

// ---- Evaluating ----

[[gnu::noinline]] Variable evaluateTokens(KorvelScript& script, const Operand& operand) {
    TokenEvaluator tokens(script, operand.first);
    Variable value = tokens.evaluateExpression();
    if (tokens.position() != operand.end) {
        tokens.fail("Unexpected token in assignment expression", "EOF");
    }
    return value;
}

inline Variable evaluate(KorvelScript& script, const Operand& operand) {
    return operand.compiled != nullptr ? evaluateFastExpression(script, *operand.compiled)
                                       : evaluateTokens(script, operand);
}

inline void evaluateAll(KorvelScript& script, const kv::vector<Operand>& operands, ArgumentList& values) {
    for (const Operand& operand : operands) {
        values.append([&] { return evaluate(script, operand); });
    }
}

// The compiled form is only a faster way to the same value. It cannot tell which token an error is near, but
// it changes nothing either, so the tokens can be evaluated after all to make the error again.
inline Variable evaluatePureValue(KorvelScript& script, const Assignment& assignment) {
    try {
        script.currentToken = assignment.values[0].end - 1;
        return FastEvaluator(script).evaluateFastExpressionNode(*assignment.pureValue);
    } catch (const kv::runtime_error&) {
        return evaluateTokens(script, assignment.values[0]);
    }
}

// Nil for a declaration without a value.
inline Variable evaluateLoneValue(KorvelScript& script, const Assignment& assignment) {
    if (assignment.pureValue != nullptr) {
        return evaluatePureValue(script, assignment);
    }
    return assignment.values.empty() ? Variable() : evaluateTokens(script, assignment.values[0]);
}

// Unlike those of other calls, these arguments are whole expressions, each a scalar if it can be.
FastScalarValue callPrepared(KorvelScript& script, const Assignment& assignment, Variable& value) {
    ArgumentList arguments;
    for (const Expression* argument : assignment.arguments) {
        arguments.append([&] { return evaluateFastExpression(script, *argument); });
        if (script.shouldAbortForSoftRaisedError()) {
            return kDeclined;
        }
    }
    const Variable& callee = script.resolveVariableFast(*assignment.callee);
    if (givesOneFastValue(callee)) {
        return script.tryEvaluateFastCallableScalar(callee.callablePtr(), arguments, value);
    }
    FastScalarValue scalar;
    const BuiltinId id = builtinIdOf(callee);
    if (id == BuiltinId::None ||
        !script.tryEvaluateNativeBuiltinScalar(id, arguments.data(), arguments.size(), scalar)) {
        value = script.invokeCallableFast(callee, arguments.data(), arguments.size());
    }
    return scalar;
}

// The value for a lone name, as a scalar or else in `value`.
inline FastScalarValue evaluateForName(KorvelScript& script, const Assignment& assignment, Variable& value) {
    if (assignment.singleValue != nullptr) [[likely]] {
        return tryEvaluateFastExpressionScalar(script, *assignment.singleValue, value);
    }
    if (assignment.callee != nullptr) {
        return callPrepared(script, assignment, value);
    }
    value = evaluateLoneValue(script, assignment);
    return kDeclined;
}

inline void keepFirstResult(const Assignment& assignment, Variable& value) {
    if (value.isMulti() && assignment.valueIsCall) {
        value = valueAt(spreadOf(value), 0);
    }
}

// ---- Storing ----

[[noreturn, gnu::cold]] void throwMissing(const KorvelScript& script, const AssignmentTarget& target) {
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

// The store works on a copy of the variable and assigns it back, which a declaration's prefix then governs.
// Gives what the element now holds.
[[gnu::noinline]] Variable storeAtKeys(KorvelScript& script, const Assignment& assignment,
                                       const AssignmentTarget& target, Arguments keys, Variable&& value) {
    const Variable* variable = script.resolveVariableFastPtr(*target.name);
    if (variable == nullptr) {
        if (!assignment.isPlain()) {
            throwMissing(script, target);
        }
        variable =
            &script.assignVariableFast(*target.name, freshContainerFor(keys.front()), assignment.scope);
    }
    Variable root = *variable;
    Variable stored = storeNested(script, root, keys, assignment.operation, std::move(value));
    script.assignVariableFast(*target.name, std::move(root), assignment.scope);
    return stored;
}

[[gnu::noinline]] void storeInNewContainer(KorvelScript& script, const Assignment& assignment,
                                           const Variable& key, Variable&& value) {
    if (!assignment.isPlain()) {
        throwMissing(script, assignment.targets[0]);
    }
    Variable fresh = freshContainerFor(key);
    script.setIndexedValue(fresh, key, std::move(value), true);
    script.assignVariableFast(*assignment.firstName, std::move(fresh), assignment.scope);
}

// An element that is there to be overwritten, of an array or under a text in a table; otherwise null.
inline Variable* findElement(const Variable& container, const Variable& key, const Operand& source) {
    if (key.isString() && container.isTable() && source.compiled != nullptr) {
        return findEntry(container.asTable(), key.asString(), *source.compiled);
    }
    return findArrayElement(container, key);
}

// The same at the end of several keys, when storing there is all that the statement has to do.
inline Variable* findNestedElement(KorvelScript& script, const Assignment& assignment, Arguments keys) {
    Variable* element = script.resolveExistingVariableFastMutable(*assignment.firstName);
    if (assignment.scope != ScopeTarget::Default ||
        element != &script.resolveVariableFast(*assignment.firstName)) {
        return nullptr;
    }
    for (size_t i = 0; element != nullptr && i < keys.size(); ++i) {
        element = findElement(*element, keys[i], assignment.targets[0].keys[i]);
    }
    return element;
}

// Whether the statement reads `s = s + a + b ...` and s holds a string.
bool extendsString(const KorvelScript& script, const Assignment& assignment) {
    return !assignment.addends.empty() && script.resolveVariableFast(*assignment.firstName).isString();
}

// The variable lets go of the text first, so that it can grow where it is.
[[gnu::noinline]] void extendString(KorvelScript& script, const Assignment& assignment) {
    Name& name = *assignment.targets[0].name;
    kv::string text = script.resolveVariableFast(name).asString();
    kv::string suffix;
    FastEvaluator evaluator(script);
    for (const Expression* addend : assignment.addends) {
        appendVariableStringFast(suffix, *NodeValue(evaluator, *addend));
    }
    if (!script.shouldAbortForSoftRaisedError()) {
        requireStringSize(uint64_t{text.size()} + suffix.size());
        Variable& variable = script.scopes.findOrDeclare(name, assignment.scope);
        variable.setNil();
        variable = Variable(std::move(text.append(suffix)));
    }
}

// What the targets receive in order: a lone multivalue is spread over several.
Arguments valuesForTargets(const Assignment& assignment, ArgumentList& values) {
    return values.size() == 1 && assignment.targets.size() > 1 ? spreadOf(values[0]) : Arguments(values);
}

// What is left of a fast assignment once its value is known to be no scalar.
inline void storeValue(KorvelScript& script, const Assignment& assignment, Variable&& value) {
    if (script.shouldAbortForSoftRaisedError()) {
        return;
    }
    if (assignment.isPlain()) {
        keepFirstResult(assignment, value);
    }
    storeByName(script, assignment, assignment.targets[0], std::move(value));
}

[[gnu::noinline]] void assignWithCalls(KorvelScript& script, const Assignment& assignment) {
    Variable value;
    const FastScalarValue scalar = evaluateForName(script, assignment, value);
    if (!scalar) {
        storeValue(script, assignment, std::move(value));
    } else if (!script.shouldAbortForSoftRaisedError()) {
        storeScalar(script, assignment, scalar);
    }
}

} // namespace

void assignName(KorvelScript& script, const Assignment& assignment) {
    if (extendsString(script, assignment)) {
        extendString(script, assignment);
        return;
    }
    Variable value;
    if (const FastScalarValue scalar = evaluateForName(script, assignment, value)) {
        assignFastScalarToVariable(value, scalar);
    }
    keepFirstResult(assignment, value);
    if (!script.shouldAbortForSoftRaisedError()) {
        storeByName(script, assignment, assignment.targets[0], std::move(value));
    }
}

void assignElement(KorvelScript& script, const Assignment& assignment) {
    const Operand& keyOperand = assignment.targets[0].keys[0];
    const Variable key = evaluate(script, keyOperand);
    Variable value = evaluateLoneValue(script, assignment);
    if (script.shouldAbortForSoftRaisedError()) {
        return;
    }
    Variable* container = script.resolveExistingVariableFastMutable(*assignment.firstName);
    if (container == nullptr) [[unlikely]] {
        storeInNewContainer(script, assignment, key, std::move(value));
    } else if (Variable* element = findElement(*container, key, keyOperand)) {
        storeInto(*element, assignment.operation, std::move(value));
    } else {
        storeElement(script, *container, key, assignment.operation, std::move(value));
    }
}

void assignNestedElement(KorvelScript& script, const Assignment& assignment) {
    const AssignmentTarget& target = assignment.targets[0];
    ArgumentList keys;
    evaluateAll(script, target.keys, keys);
    Variable value = evaluateLoneValue(script, assignment);
    if (script.shouldAbortForSoftRaisedError()) {
        return;
    }
    if (Variable* element = findNestedElement(script, assignment, keys)) {
        storeInto(*element, assignment.operation, std::move(value));
    } else {
        storeAtKeys(script, assignment, target, keys, std::move(value));
    }
}

void assignNameList(KorvelScript& script, const Assignment& assignment) {
    ArgumentList values;
    evaluateAll(script, assignment.values, values);
    if (!script.shouldAbortForSoftRaisedError()) {
        storeByNames(script, assignment, valuesForTargets(assignment, values));
    }
}

void assignGeneral(KorvelScript& script, const Assignment& assignment, Variable& result) {
    ArgumentList keys;
    for (const AssignmentTarget& target : assignment.targets) {
        evaluateAll(script, target.keys, keys);
    }
    ArgumentList values;
    evaluateAll(script, assignment.values, values);
    if (script.shouldAbortForSoftRaisedError()) {
        return;
    }
    const Variable* nextKey = keys.data();
    for (size_t i = 0; i < assignment.targets.size(); ++i) {
        const AssignmentTarget& target = assignment.targets[i];
        Variable value = valueAt(valuesForTargets(assignment, values), i);
        if (target.keys.empty()) {
            result = storeByName(script, assignment, target, std::move(value));
        } else {
            result = storeAtKeys(script, assignment, target, {nextKey, target.keys.size()}, std::move(value));
            nextKey += target.keys.size();
        }
    }
}

void updateByScalar(KorvelScript& script, const Assignment& assignment, FastScalarValue scalar) {
    Variable& variable = existingVariable(script, assignment.targets[0]);
    if (!tryApplyFastScalarOperationInPlace(variable, assignment.operation, scalar)) {
        applyCompound(variable, assignment.operation, fastScalarToVariable(scalar));
    }
}

// A likely scalar has been tried by now. A bytecode file may name any line as a fast assignment; one of
// another form does nothing.
void assignUnlikelyScalar(KorvelScript& script, const Assignment& assignment) {
    const Expression* value = assignment.singleValue;
    if (extendsString(script, assignment)) {
        extendString(script, assignment);
    } else if (value != nullptr && value->attempt != Attempt::Remembered) {
        storeValue(script, assignment, FastEvaluator(script).evaluateFastExpressionNode(*value));
    } else if (assignment.form == AssignmentForm::Name) {
        assignWithCalls(script, assignment);
    }
}

void storeByNames(KorvelScript& script, const Assignment& assignment, Arguments values, size_t firstTarget) {
    for (size_t i = firstTarget; i < assignment.targets.size(); ++i) {
        script.assignVariableFast(*assignment.targets[i].name, valueAt(values, i - firstTarget),
                                  assignment.scope);
    }
}
