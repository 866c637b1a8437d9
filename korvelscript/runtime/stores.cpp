#include "korvelscript/runtime/stores.h"

#include "korvelscript/frontend/element_lookup.h"

namespace {

// A container may hold itself, so a write can move or release the element that it was reached by. Nothing
// here looks at `container` again after writing to it.

Variable& innerContainer(KorvelScript& script, Variable& container, const Variable& key,
                         const Variable& nextKey, bool create) {
    if (!script.getIndexedValue(container, key).isNil() || !create) {
        return script.getIndexedValueMutable(container, key, create);
    }
    if (container.isString()) {
        script.setIndexedValue(container, key, freshContainerFor(nextKey), true); // refused, in its own words
    }
    return script.getIndexedValueMutable(container, key, true) = freshContainerFor(nextKey);
}

// Gives the new value. An element is updated where it is, so that appending to a string in it copies nothing.
Variable updateElement(KorvelScript& script, Variable& container, const Variable& key, char operation,
                       const Variable& value) {
    if (Variable* element = container.isTable() ? KorvelScript::findTableEntry(container.asTable(), key)
                                                : findArrayElement(container, key)) {
        applyCompound(*element, operation, value);
        return *element;
    }
    Variable current = script.getIndexedValue(container, key);
    applyCompound(current, operation, value);
    script.setIndexedValue(container, key, current, false);
    return current;
}

} // namespace

void applyCompound(Variable& target, char operation, const Variable& value) {
    if (!tryApplyOperationInPlace(target, operation, value)) {
        target = KorvelScript::performOperation(target, operation, value);
    }
}

Variable freshContainerFor(const Variable& key) {
    return KorvelScript::prefersArrayStorage(key) ? Variable::makeArray() : Variable::makeTable();
}

void storeElement(KorvelScript& script, Variable& container, const Variable& key, char operation,
                  Variable&& value) {
    if (operation == kPlainAssignment) {
        script.setIndexedValue(container, key, std::move(value), true);
    } else {
        updateElement(script, container, key, operation, value);
    }
}

Variable storeNested(KorvelScript& script, Variable& root, Arguments keys, char operation, Variable value) {
    const bool isPlain = operation == kPlainAssignment;
    Variable* container = &root;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        container = &innerContainer(script, *container, keys[i], keys[i + 1], isPlain);
    }
    if (!isPlain) {
        return updateElement(script, *container, keys.back(), operation, value);
    }
    script.setIndexedValue(*container, keys.back(), value, true);
    return value;
}
