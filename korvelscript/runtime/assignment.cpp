#include "korvelscript/runtime/assignment.h"

#include "korvelscript/runtime/assignment_parts.h"

#include <algorithm>
#include <new>

namespace {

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

// The same at the end of a target's keys, when storing there is all that the statement has to do.
inline Variable* findNestedElement(KorvelScript& script, const Assignment& assignment,
                                   const AssignmentTarget& target, Arguments keys) {
    Variable* element = script.resolveExistingVariableFastMutable(*target.name);
    if (assignment.scope != ScopeTarget::Default || element != &script.resolveVariableFast(*target.name)) {
        return nullptr;
    }
    for (size_t i = 0; element != nullptr && i < keys.size(); ++i) {
        element = findElement(*element, keys[i], target.keys[i]);
    }
    return element;
}

// Puts what the element now holds in `result`, unless that is null.
void storeAtTarget(KorvelScript& script, const Assignment& assignment, const AssignmentTarget& target,
                   Arguments keys, Variable&& value, Variable* result) {
    if (Variable* element = findNestedElement(script, assignment, target, keys)) {
        storeInto(*element, assignment.operation, std::move(value));
        if (result != nullptr) {
            *result = *element;
        }
        return;
    }
    Variable stored = storeAtKeys(script, assignment, target, keys, std::move(value));
    if (result != nullptr) {
        *result = std::move(stored);
    }
}

// What the targets receive in order: a lone multivalue is spread over several.
Arguments valuesForTargets(const Assignment& assignment, ArgumentList& values) {
    return values.size() == 1 && assignment.targets.size() > 1 ? spreadOf(values[0]) : Arguments(values);
}

// The keys or the values of the form Pairs, each made where it stays.
class PairValues {
public:
    PairValues() {}
    PairValues(const PairValues&) = delete;
    PairValues& operator=(const PairValues&) = delete;
    ~PairValues() {
        for (size_t i = 0; i < count; ++i) {
            slots[i].~Variable();
        }
    }

    void add(KorvelScript& script, const Operand& operand) {
        new (slots + count) Variable(evaluateOperand(script, operand));
        ++count;
    }
    void add(const Variable& value) {
        new (slots + count) Variable(value);
        ++count;
    }
    Variable& operator[](size_t index) { return slots[index]; }

private:
    union {
        Variable slots[kMaxPairTargets];
    };
    size_t count = 0;
};

// As storeTargets, with nothing to spread. An element that is there is overwritten where it lies, as
// findNestedElement would find it.
[[gnu::noinline]] void storePairs(KorvelScript& script, const Assignment& assignment, PairValues& keys,
                                  PairValues& values, Variable& result) {
    size_t nextKey = 0;
    const size_t last = assignment.targets.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        const AssignmentTarget& target = assignment.targets[i];
        Variable* const kept = i == last ? &result : nullptr;
        if (target.keys.empty()) {
            const Variable& stored = storeByName(script, assignment, target, std::move(values[i]));
            if (kept != nullptr) {
                *kept = stored;
            }
            continue;
        }
        const Variable& key = keys[nextKey++];
        Variable* container = script.resolveExistingVariableFastMutable(*target.name);
        Variable* element = container != nullptr && assignment.scope == ScopeTarget::Default &&
                                    container == &script.resolveVariableFast(*target.name)
                                ? findElement(*container, key, target.keys[0])
                                : nullptr;
        if (element == nullptr) {
            storeAtTarget(script, assignment, target, {&key, 1}, std::move(values[i]), kept);
            continue;
        }
        *element = std::move(values[i]);
        if (kept != nullptr) {
            *kept = *element;
        }
    }
}

// Where every target is an element at a variable's key and every value lies where it is read, nothing that
// is read can change before the stores, and a store into one element moves no other: each is found first,
// the values are copied, and the stores follow in order. False, with nothing done, where an element is not
// there to be overwritten or a value not at hand.
bool storePairsAtHand(KorvelScript& script, const Assignment& assignment, Variable& result) {
    const ScopeStack& scopes = script.scopes;
    const size_t count = assignment.targets.size();
    Variable* elements[kMaxPairTargets];
    for (size_t i = 0; i < count; ++i) {
        const AssignmentTarget& target = assignment.targets[i];
        const Operand& key = target.keys[0];
        Variable* container = scopes.findAssignable(*target.name);
        if (container == nullptr || container != &scopes.read(*target.name)) {
            return false;
        }
        elements[i] = findElement(*container, scopes.read(*key.compiled->inPlace), key);
        if (elements[i] == nullptr) {
            return false;
        }
    }
    const Variable* found[kMaxPairTargets];
    for (size_t i = 0; i < count; ++i) {
        const Expression& value = *assignment.values[i].compiled;
        found[i] = value.inPlace != nullptr ? &scopes.read(*value.inPlace)
                                            : FastEvaluator(script).elementAtHand(value);
        if (found[i] == nullptr) {
            return false;
        }
    }
    if (script.shouldAbortForSoftRaisedError()) {
        return true;
    }
    PairValues values;
    for (size_t i = 0; i < count; ++i) {
        values.add(*found[i]);
    }
    for (size_t i = 0; i < count; ++i) {
        *elements[i] = std::move(values[i]);
    }
    result = *elements[count - 1];
    return true;
}

// The element at a key that is read where it is, if it is there to be overwritten and nothing has cut the
// statement short; otherwise null.
inline Variable* elementToOverwrite(KorvelScript& script, const Assignment& assignment,
                                    const Operand& keyOperand) {
    const Variable& key = script.scopes.read(*keyOperand.compiled->inPlace);
    Variable* container = script.resolveExistingVariableFastMutable(*assignment.firstName);
    Variable* element = container != nullptr ? findElement(*container, key, keyOperand) : nullptr;
    return script.shouldAbortForSoftRaisedError() ? nullptr : element;
}

} // namespace

// A value that makes no call cannot change the variable that is the key, which is then read where it is. Only
// an element that is there already is stored into with it, as that store changes no variable either. A value
// that is a variable or a constant is read where it lies, as its rule would read it, and is no part of the
// element; a plain store reads it before it lets go of what it overwrites. Its last token is made current all
// the same, as an error in the store, or a later one, is reported near it.
void storeWithKeyInPlace(KorvelScript& script, const Assignment& assignment, const Operand& keyOperand) {
    if (const Name* source = assignment.pureValue->inPlace) {
        if (Variable* element = elementToOverwrite(script, assignment, keyOperand)) [[likely]] {
            script.currentToken = assignment.values[0].end - 1;
            storeInto(*element, assignment.operation, script.scopes.read(*source));
            return;
        }
    }
    Variable value = evaluatePureValue(script, assignment);
    if (script.shouldAbortForSoftRaisedError()) {
        return;
    }
    const Variable& key = script.scopes.read(*keyOperand.compiled->inPlace);
    Variable* container = script.resolveExistingVariableFastMutable(*assignment.firstName);
    Variable* element = container != nullptr ? findElement(*container, key, keyOperand) : nullptr;
    if (element != nullptr) [[likely]] {
        storeInto(*element, assignment.operation, std::move(value));
    } else if (container == nullptr) {
        storeInNewContainer(script, assignment, Variable(key), std::move(value));
    } else {
        storeElement(script, *container, Variable(key), assignment.operation, std::move(value));
    }
}

void assignElement(KorvelScript& script, const Assignment& assignment) {
    const Operand& keyOperand = assignment.targets[0].keys[0];
    if (keyOperand.compiled != nullptr && keyOperand.compiled->inPlace != nullptr &&
        assignment.pureValue != nullptr) [[likely]] {
        storeWithKeyInPlace(script, assignment, keyOperand);
        return;
    }
    const Variable key = evaluateOperand(script, keyOperand);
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

bool isNestedElementOfPlaces(const Assignment& assignment) {
    const auto isInPlace = [](const Operand& key) {
        return key.compiled != nullptr && key.compiled->inPlace != nullptr;
    };
    return assignment.form == AssignmentForm::NestedElement && assignment.pureValue != nullptr &&
           std::all_of(assignment.targets[0].keys.begin(), assignment.targets[0].keys.end(), isInPlace);
}

// As storeWithKeyInPlace, for a target whose keys are all variables or constants.
void assignNestedElementOfPlaces(KorvelScript& script, const Assignment& assignment) {
    const AssignmentTarget& target = assignment.targets[0];
    Variable value = evaluatePureValue(script, assignment);
    if (script.shouldAbortForSoftRaisedError()) {
        return;
    }
    const ScopeStack& scopes = script.scopes;
    Variable* element = scopes.findAssignable(*target.name);
    if (assignment.scope != ScopeTarget::Default || element != &scopes.read(*target.name)) {
        element = nullptr;
    }
    for (size_t i = 0; element != nullptr && i < target.keys.size(); ++i) {
        element = findElement(*element, scopes.read(*target.keys[i].compiled->inPlace), target.keys[i]);
    }
    if (element != nullptr) [[likely]] {
        storeInto(*element, assignment.operation, std::move(value));
        return;
    }
    ArgumentList keys;
    for (const Operand& key : target.keys) {
        keys.append([&] { return scopes.read(*key.compiled->inPlace); });
    }
    storeAtKeys(script, assignment, target, keys, std::move(value));
}

bool isElementOfPlaces(const Assignment& assignment) {
    if (assignment.form != AssignmentForm::Element || assignment.pureValue == nullptr ||
        assignment.pureValue->inPlace == nullptr) {
        return false;
    }
    const Expression* key = assignment.targets[0].keys[0].compiled;
    return key != nullptr && key->inPlace != nullptr;
}

// As storeWithKeyInPlace does first. An element that is not there, and a statement cut short, take the way
// of the general form.
void assignElementOfPlaces(KorvelScript& script, const Assignment& assignment) {
    if (Variable* element = elementToOverwrite(script, assignment, assignment.targets[0].keys[0]))
        [[likely]] {
        script.currentToken = assignment.values[0].end - 1;
        storeInto(*element, assignment.operation, script.scopes.read(*assignment.pureValue->inPlace));
        return;
    }
    assignElement(script, assignment);
}

void assignNestedElement(KorvelScript& script, const Assignment& assignment) {
    if (isNestedElementOfPlaces(assignment)) {
        assignNestedElementOfPlaces(script, assignment);
        return;
    }
    const AssignmentTarget& target = assignment.targets[0];
    ArgumentList keys;
    evaluateOperands(script, target.keys, keys);
    Variable value = evaluateLoneValue(script, assignment);
    if (script.shouldAbortForSoftRaisedError()) {
        return;
    }
    if (Variable* element = findNestedElement(script, assignment, target, keys)) {
        storeInto(*element, assignment.operation, std::move(value));
    } else {
        storeAtKeys(script, assignment, target, keys, std::move(value));
    }
}

// Values that are found where they lie, none through a target, stay there while the targets are stored:
// declaring a name moves no variable, and what a store lets go of cannot be all that keeps them. False, with
// nothing done, where one is not at hand.
bool assignInPlaceValues(KorvelScript& script, const Assignment& assignment) {
    const Variable* found[kMaxPairTargets];
    const size_t count = assignment.values.size();
    for (size_t i = 0; i < count; ++i) {
        const Expression& value = *assignment.values[i].compiled;
        found[i] = value.inPlace != nullptr ? &script.scopes.read(*value.inPlace)
                                            : FastEvaluator(script).elementAtHand(value);
        if (found[i] == nullptr) {
            return false;
        }
    }
    if (script.shouldAbortForSoftRaisedError()) {
        return true;
    }
    for (size_t i = 0; i < count; ++i) {
        script.scopes.findOrDeclare(*assignment.targets[i].name, assignment.scope) = *found[i];
    }
    return true;
}

void assignNameList(KorvelScript& script, const Assignment& assignment) {
    if (assignment.valuesStayPut && assignInPlaceValues(script, assignment)) {
        return;
    }
    const size_t count = assignment.targets.size();
    if (assignment.values.size() == count && count <= kMaxPairTargets) {
        PairValues values;
        for (const Operand& value : assignment.values) {
            values.add(script, value);
        }
        if (script.shouldAbortForSoftRaisedError()) {
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            script.assignVariableFast(*assignment.targets[i].name, std::move(values[i]), assignment.scope);
        }
        return;
    }
    ArgumentList values;
    evaluateOperands(script, assignment.values, values);
    if (!script.shouldAbortForSoftRaisedError()) {
        storeByNames(script, assignment, valuesForTargets(assignment, values));
    }
}

// Only the last target's value becomes the result. The values are the statement's own to move, unless a
// lone multivalue is spread over the targets.
// Apart from the evaluation, so that the calls in the values run on no more stack than they need.
[[gnu::noinline]] void storeTargets(KorvelScript& script, const Assignment& assignment, ArgumentList& keys,
                                    ArgumentList& values, Variable& result) {
    const Arguments given = valuesForTargets(assignment, values);
    const bool owned = given.data() == values.data();
    const Variable* nextKey = keys.data();
    const size_t last = assignment.targets.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        const AssignmentTarget& target = assignment.targets[i];
        Variable value = i >= given.size() ? Variable() : owned ? std::move(values[i]) : given[i];
        Variable* const kept = i == last ? &result : nullptr;
        if (target.keys.empty()) {
            const Variable& stored = storeByName(script, assignment, target, std::move(value));
            if (kept != nullptr) {
                *kept = stored;
            }
        } else {
            storeAtTarget(script, assignment, target, {nextKey, target.keys.size()}, std::move(value), kept);
            nextKey += target.keys.size();
        }
    }
}

void assignGeneral(KorvelScript& script, const Assignment& assignment, Variable& result) {
    ArgumentList keys;
    for (const AssignmentTarget& target : assignment.targets) {
        evaluateOperands(script, target.keys, keys);
    }
    ArgumentList values;
    evaluateOperands(script, assignment.values, values);
    if (!script.shouldAbortForSoftRaisedError()) {
        storeTargets(script, assignment, keys, values, result);
    }
}

// The keys first and then the values, as in the general form.
void assignPairs(KorvelScript& script, const Assignment& assignment, Variable& result) {
    if (assignment.elementsAtHand && storePairsAtHand(script, assignment, result)) {
        return;
    }
    PairValues keys;
    for (const AssignmentTarget& target : assignment.targets) {
        if (!target.keys.empty()) {
            keys.add(script, target.keys[0]);
        }
    }
    PairValues values;
    for (const Operand& value : assignment.values) {
        values.add(script, value);
    }
    if (!script.shouldAbortForSoftRaisedError()) {
        storePairs(script, assignment, keys, values, result);
    }
}

void assignPairsAtHand(KorvelScript& script, const Assignment& assignment, Variable& result) {
    if (!storePairsAtHand(script, assignment, result)) {
        assignPairs(script, assignment, result);
    }
}

void storeByNames(KorvelScript& script, const Assignment& assignment, Arguments values, size_t firstTarget) {
    for (size_t i = firstTarget; i < assignment.targets.size(); ++i) {
        script.assignVariableFast(*assignment.targets[i].name, valueAt(values, i - firstTarget),
                                  assignment.scope);
    }
}
