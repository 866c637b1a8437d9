#include "korvelscript/runtime/assignment.h"

#include "korvelscript/frontend/operators.h"
#include "korvelscript/frontend/token_evaluator.h"

namespace {

// ---- Evaluating ----

Variable evaluateTokens(KorvelScript& script, const Operand& operand) {
    TokenEvaluator tokens(script, operand.first);
    Variable value = tokens.evaluateExpression();
    if (tokens.position() != operand.end) {
        tokens.fail("Unexpected token in assignment expression", "EOF");
    }
    return value;
}

[[gnu::always_inline]] inline Variable evaluate(KorvelScript& script, const Operand& operand) {
    return operand.compiled != nullptr ? evaluateFastExpression(script, *operand.compiled)
                                       : evaluateTokens(script, operand);
}

void evaluateAll(KorvelScript& script, const kv::vector<Operand>& operands, ArgumentList& values) {
    for (const Operand& operand : operands) {
        values.append([&] { return evaluate(script, operand); });
    }
}

// The compiled form is only a faster way to the same value. It cannot tell which token an error is near, but
// it changes nothing either, so the tokens can be evaluated after all to make the error again.
Variable evaluatePureValue(KorvelScript& script, const Assignment& assignment) {
    try {
        script.currentToken = assignment.values[0].end - 1;
        return FastEvaluator(script).evaluateFastExpressionNode(*assignment.pureValue);
    } catch (const kv::runtime_error&) {
        return evaluateTokens(script, assignment.values[0]);
    }
}

// Nil for a declaration without a value.
[[gnu::always_inline]] inline Variable evaluateLoneValue(KorvelScript& script, const Assignment& assignment) {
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
    const Variable& callee = script.scopes.read(*assignment.callee);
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
[[gnu::always_inline]] inline FastScalarValue evaluateForName(KorvelScript& script,
                                                              const Assignment& assignment, Variable& value) {
    if (assignment.singleValue != nullptr) [[likely]] {
        return tryEvaluateFastExpressionScalar(script, *assignment.singleValue, value);
    }
    if (assignment.callee != nullptr) {
        return callPrepared(script, assignment, value);
    }
    value = evaluateLoneValue(script, assignment);
    return kDeclined;
}

void keepFirstResult(const Assignment& assignment, Variable& value) {
    if (value.isMulti() && assignment.valueIsCall) {
        value = valueAt(spreadOf(value), 0);
    }
}

// ---- Storing ----

[[noreturn, gnu::cold]] void throwMissing(const KorvelScript& script, const AssignmentTarget& target) {
    script.throwError("Variable not found: " + target.token->text, target.token->text);
}

[[gnu::always_inline]] inline Variable& existingVariable(KorvelScript& script,
                                                         const AssignmentTarget& target) {
    Variable* variable = script.scopes.findAssignable(*target.name);
    if (variable == nullptr) {
        throwMissing(script, target);
    }
    return *variable;
}

void update(Variable& target, char operation, const Variable& value) {
    if (!tryApplyOperationInPlace(target, operation, value)) {
        target = KorvelScript::performOperation(target, operation, value);
    }
}

Variable& storeByName(KorvelScript& script, const Assignment& assignment, const AssignmentTarget& target,
                      Variable&& value) {
    if (assignment.isPlain()) {
        return script.scopes.findOrDeclare(*target.name, assignment.scope) = std::move(value);
    }
    Variable& variable = existingVariable(script, target);
    update(variable, assignment.operation, value);
    return variable;
}

Variable freshContainerFor(const Variable& key) {
    return KorvelScript::prefersArrayStorage(key) ? Variable::makeArray() : Variable::makeTable();
}

// An element that exists is updated where it is, so that appending to a string in it copies nothing.
void updateElement(KorvelScript& script, Variable& container, const Variable& key, char operation,
                   const Variable& value) {
    Variable* element = container.isTable() ? KorvelScript::findTableEntry(container.asTable(), key)
                                            : findArrayElement(container, key);
    if (element != nullptr) {
        update(*element, operation, value);
        return;
    }
    Variable current = script.getIndexedValue(container, key);
    update(current, operation, value);
    script.setIndexedValue(container, key, std::move(current), false);
}

[[gnu::always_inline]] inline void storeElement(KorvelScript& script, Variable& container,
                                                const Variable& key, char operation, Variable&& value) {
    if (operation != kPlainAssignment) {
        updateElement(script, container, key, operation, value);
    } else if (Variable* element = findArrayElement(container, key)) {
        *element = std::move(value);
    } else {
        script.setIndexedValue(container, key, std::move(value), true);
    }
}

Variable& innerContainer(KorvelScript& script, Variable& container, const Variable& key,
                         const Variable& nextKey, bool create) {
    if (Variable* element = findArrayElement(container, key); element != nullptr && !element->isNil()) {
        return *element;
    }
    if (script.getIndexedValue(container, key).isNil() && create) {
        script.setIndexedValue(container, key, freshContainerFor(nextKey), true);
    }
    return script.getIndexedValueMutable(container, key, create);
}

// The store works on a copy of the variable and assigns it back, which a declaration's prefix then governs.
// `stored`, if given, receives the element as it reads afterwards.
void storeAtKeys(KorvelScript& script, const Assignment& assignment, const AssignmentTarget& target,
                 Arguments keys, Variable&& value, Variable* stored = nullptr) {
    if (!script.scopes.isDefined(*target.name)) {
        if (!assignment.isPlain()) {
            throwMissing(script, target);
        }
        script.scopes.findOrDeclare(*target.name, assignment.scope) = freshContainerFor(keys.front());
    }
    Variable root = script.scopes.read(*target.name);
    const Variable& container = storeNested(script, root, keys, assignment.operation, std::move(value));
    if (stored != nullptr) {
        *stored = script.getIndexedValue(container, keys.back());
    }
    script.scopes.findOrDeclare(*target.name, assignment.scope) = std::move(root);
}

// ---- The forms ----

void assignName(KorvelScript& script, const Assignment& assignment) {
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
    const AssignmentTarget& target = assignment.targets[0];
    const Variable key = evaluate(script, target.keys[0]);
    Variable value = evaluateLoneValue(script, assignment);
    if (script.shouldAbortForSoftRaisedError()) {
        return;
    }
    if (Variable* container = script.scopes.findAssignable(*target.name)) [[likely]] {
        storeElement(script, *container, key, assignment.operation, std::move(value));
        return;
    }
    if (!assignment.isPlain()) {
        throwMissing(script, target);
    }
    Variable fresh = freshContainerFor(key);
    script.setIndexedValue(fresh, key, std::move(value), true);
    storeByName(script, assignment, target, std::move(fresh));
}

void assignNestedElement(KorvelScript& script, const Assignment& assignment) {
    ArgumentList keys;
    evaluateAll(script, assignment.targets[0].keys, keys);
    Variable value = evaluateLoneValue(script, assignment);
    if (!script.shouldAbortForSoftRaisedError()) {
        storeAtKeys(script, assignment, assignment.targets[0], keys, std::move(value));
    }
}

// What the targets receive in order: a lone multivalue is spread over several.
Arguments valuesForTargets(const Assignment& assignment, ArgumentList& values) {
    return values.size() == 1 && assignment.targets.size() > 1 ? spreadOf(values[0]) : Arguments(values);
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
            storeAtKeys(script, assignment, target, {nextKey, target.keys.size()}, std::move(value), &result);
            nextKey += target.keys.size();
        }
    }
}

// `s = s + a + b` on a string. The variable lets go of the text first, so that it can grow where it is.
[[gnu::noinline]] void extendString(KorvelScript& script, const Assignment& assignment) {
    Name& name = *assignment.targets[0].name;
    kv::string text = script.scopes.read(name).asString();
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

[[gnu::always_inline]] inline bool extendsString(const KorvelScript& script, const Assignment& assignment) {
    return !assignment.addends.empty() && script.scopes.read(*assignment.targets[0].name).isString();
}

[[gnu::noinline]] void updateByScalar(Variable& variable, char operation, FastScalarValue scalar) {
    if (!tryApplyFastScalarOperationInPlace(variable, operation, scalar)) {
        update(variable, operation, fastScalarToVariable(scalar));
    }
}

[[gnu::always_inline]] inline void storeScalar(KorvelScript& script, const Assignment& assignment,
                                               FastScalarValue scalar) {
    const AssignmentTarget& target = assignment.targets[0];
    if (assignment.isPlain()) {
        assignFastScalarToVariable(script.scopes.findOrDeclare(*target.name, assignment.scope), scalar);
        return;
    }
    Variable& variable = existingVariable(script, target);
    if (assignment.operation == '+' && variable.isInt() && scalar.is(FastScalarKind::Int)) [[likely]] {
        variable.setInt(addInts(variable.asInt(), scalar.intValue()));
    } else {
        updateByScalar(variable, assignment.operation, scalar);
    }
}

} // namespace

bool executeAssignment(KorvelScript& script, const Statement& line, Variable& result) {
    const Assignment& assignment = line.assignment;
    if (assignment.form == AssignmentForm::None) {
        return false;
    }
    result.setNil();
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
    default:
        assignGeneral(script, assignment, result);
        break;
    }
    return true;
}

void executeFastAssign(KorvelScript& script, const Statement& line, Variable& result) {
    const Assignment& assignment = line.assignment;
    if (assignment.form != AssignmentForm::Name) [[unlikely]] {
        executeAssignment(script, line, result);
        return;
    }
    result.setNil();
    if (extendsString(script, assignment)) {
        extendString(script, assignment);
        return;
    }
    Variable value;
    const FastScalarValue scalar = evaluateForName(script, assignment, value);
    if (script.shouldAbortForSoftRaisedError()) {
        return;
    }
    if (scalar) {
        storeScalar(script, assignment, scalar);
        return;
    }
    if (assignment.isPlain()) {
        keepFirstResult(assignment, value);
    }
    storeByName(script, assignment, assignment.targets[0], std::move(value));
}

void storeByNames(KorvelScript& script, const Assignment& assignment, Arguments values, size_t firstTarget) {
    for (size_t i = firstTarget; i < assignment.targets.size(); ++i) {
        script.scopes.findOrDeclare(*assignment.targets[i].name, assignment.scope) =
            valueAt(values, i - firstTarget);
    }
}

Variable& storeNested(KorvelScript& script, Variable& root, Arguments keys, char operation, Variable value) {
    Variable* container = &root;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        container = &innerContainer(script, *container, keys[i], keys[i + 1], operation == kPlainAssignment);
    }
    storeElement(script, *container, keys.back(), operation, std::move(value));
    return *container;
}
