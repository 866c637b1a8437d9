#include "korvelscript/runtime/name_assignment.h"

#include "korvelscript/runtime/assignment_parts.h"
#include "runtime/numbers/number_text.h"

#include <algorithm>
#include <utility>

namespace {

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

// Whether the statement reads `s = s + a + b ...` and s holds a string.
bool extendsString(const KorvelScript& script, const Assignment& assignment) {
    return !assignment.addends.empty() && script.resolveVariableFast(*assignment.firstName).isString();
}

// A text or an int is appended as it is, with no display text made first.
bool appendsDirectly(const Variable& addend) {
    return addend.isString() || addend.isInt();
}

// When no addend makes a call, nothing can change the variable before the store, which then is the same as
// `name += addend ...`: the text grows where it is. Gives that variable, or else null.
Variable* variableThatGrows(KorvelScript& script, const Assignment& assignment) {
    const Name& name = *assignment.firstName;
    Variable* variable = script.scopes.findAssignable(name);
    const bool grows = assignment.scope == ScopeTarget::Default &&
                       variable == &script.resolveVariableFast(name) &&
                       std::none_of(assignment.addends.begin(), assignment.addends.end(),
                                    [](const Expression* addend) { return addend->hasCalls; });
    return grows ? variable : nullptr;
}

inline const Variable& pieceOf(const Variable& piece) {
    return piece;
}
inline const Variable& pieceOf(const Variable* piece) {
    return *piece;
}

// None of the pieces is the variable itself, though one may share its text. Nothing is appended unless all
// of it fits.
template <class Pieces>
void appendInPlace(Variable& variable, const Pieces& pieces) {
    uint64_t size = std::as_const(variable).asString().size();
    for (const auto& each : pieces) {
        const Variable& value = pieceOf(each);
        if (!appendsDirectly(value)) {
            kv::string suffix;
            for (const auto& piece : pieces) {
                appendVariableStringFast(suffix, pieceOf(piece));
            }
            requireStringSize(uint64_t{std::as_const(variable).asString().size()} + suffix.size());
            variable.asString().append(suffix);
            return;
        }
        size += value.isString() ? value.asString().size() : decimalStringLength(value.asInt());
    }
    requireStringSize(size);
    kv::string& text = variable.asString();
    for (const auto& each : pieces) {
        const Variable& piece = pieceOf(each);
        text.append(piece.isString() ? piece.asString().view() : kv::DecimalText(piece.asInt()).view());
    }
}

// Addends that are variables, constants or elements at hand are read where they lie, as their rules would
// read them, and one that is the variable itself is a copy of it. False, with nothing done, where an addend
// is none of these.
bool growFromPlaces(KorvelScript& script, const Assignment& assignment, Variable& variable) {
    constexpr size_t kFewAddends = 4;
    const size_t count = assignment.addends.size();
    if (count > kFewAddends) {
        return false;
    }
    const FastEvaluator evaluator(script);
    const Variable* found[kFewAddends];
    bool repeatsVariable = false;
    for (size_t i = 0; i < count; ++i) {
        const Expression& addend = *assignment.addends[i];
        found[i] =
            addend.inPlace != nullptr ? &evaluator.read(*addend.inPlace) : evaluator.elementAtHand(addend);
        if (found[i] == nullptr) {
            return false;
        }
        repeatsVariable |= found[i] == &variable;
    }
    if (script.shouldAbortForSoftRaisedError()) {
        return true;
    }
    const Variable itself = repeatsVariable ? variable : Variable();
    for (size_t i = 0; i < count; ++i) {
        found[i] = found[i] == &variable ? &itself : found[i];
    }
    appendInPlace(variable, kv::span<const Variable* const>(found, count));
    return true;
}

// It makes no call, so its frame is never under another one. The values are copies where they cannot be
// read in place.
[[gnu::noinline]] void growInPlace(KorvelScript& script, const Assignment& assignment, Variable& variable) {
    if (growFromPlaces(script, assignment, variable)) {
        return;
    }
    FastEvaluator evaluator(script);
    ArgumentList values;
    for (const Expression* addend : assignment.addends) {
        values.append([&] { return evaluator.evaluateFastExpressionNode(*addend); });
    }
    if (!script.shouldAbortForSoftRaisedError()) {
        appendInPlace(variable, Arguments(values.data(), values.size()));
    }
}

[[gnu::noinline]] void extendString(KorvelScript& script, const Assignment& assignment) {
    if (Variable* variable = variableThatGrows(script, assignment)) {
        growInPlace(script, assignment, *variable);
        return;
    }
    FastEvaluator evaluator(script);
    // Otherwise the variable lets go of the text before the store, so that it can grow where it is.
    Name& name = *assignment.targets[0].name;
    kv::string text = script.resolveVariableFast(name).asString();
    kv::string suffix;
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

// These and extendString each keep a frame of their own, so that a call in the value runs on a small one.

// The element that a path's rule finds without a call, or else null.
const Variable* findPathElement(const FastEvaluator& evaluator, const Expression& path) {
    FastEvaluator::PathRest rest;
    const Variable* element = evaluator.findAtHand(path, rest);
    return element == nullptr && (rest.needsFollow || rest.table != nullptr)
               ? evaluator.followRest(path, rest)
               : element;
}

// An element that a path finds as its rule would goes straight to the variable: the copy is made by the
// store, which reads its source before it lets go of what it overwrites.
[[gnu::noinline]] void assignNoScalar(KorvelScript& script, const Assignment& assignment) {
    FastEvaluator evaluator(script);
    const Expression& value = *assignment.singleValue;
    if (value.isPath && assignment.isPlain() && !assignment.valueIsCall) {
        if (const Variable* element = findPathElement(evaluator, value)) {
            if (!script.shouldAbortForSoftRaisedError()) {
                script.scopes.findOrDeclare(*assignment.firstName, assignment.scope) = *element;
            }
            return;
        }
    }
    storeValue(script, assignment, evaluator.evaluateFastExpressionNode(value));
}

[[gnu::noinline]] void storeOutcome(KorvelScript& script, const Assignment& assignment,
                                    FastScalarValue scalar, Variable&& value) {
    if (!scalar) {
        storeValue(script, assignment, std::move(value));
    } else if (!script.shouldAbortForSoftRaisedError()) {
        storeScalar(script, assignment, scalar);
    }
}

[[gnu::noinline]] void assignWithCalls(KorvelScript& script, const Assignment& assignment) {
    Variable value;
    const FastScalarValue scalar = evaluateForName(script, assignment, value);
    storeOutcome(script, assignment, scalar, std::move(value));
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

void updateByScalar(KorvelScript& script, const Assignment& assignment, FastScalarValue scalar) {
    Variable& variable = existingVariable(script, assignment.targets[0]);
    if (!tryApplyFastScalarOperationInPlace(variable, assignment.operation, scalar)) {
        applyCompound(variable, assignment.operation, fastScalarToVariable(scalar));
    }
}

bool isPathValue(const Assignment& assignment) {
    const Expression* value = assignment.singleValue;
    return assignment.form == AssignmentForm::Name && assignment.likelyScalar == nullptr &&
           assignment.addends.empty() && value != nullptr && value->isPath &&
           value->attempt != Attempt::Remembered;
}

void assignPath(KorvelScript& script, const Assignment& assignment) {
    assignNoScalar(script, assignment);
}

// A likely scalar has been tried by now. A bytecode file may name any line as a fast assignment; one of
// another form does nothing.
void assignUnlikelyScalar(KorvelScript& script, const Assignment& assignment) {
    const Expression* value = assignment.singleValue;
    if (extendsString(script, assignment)) {
        extendString(script, assignment);
    } else if (value != nullptr && value->attempt != Attempt::Remembered) {
        assignNoScalar(script, assignment);
    } else if (assignment.form == AssignmentForm::Name) {
        assignWithCalls(script, assignment);
    }
}
