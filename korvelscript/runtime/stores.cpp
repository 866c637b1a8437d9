#include "korvelscript/runtime/stores.h"

#include "korvelscript/frontend/element_lookup.h"

namespace {

Variable& innerContainer(KorvelScript& script, Variable& container, const Variable& key,
                         const Variable& nextKey, bool create) {
    if (script.getIndexedValue(container, key).isNil() && create) {
        script.setIndexedValue(container, key, freshContainerFor(nextKey), true);
    }
    return script.getIndexedValueMutable(container, key, create);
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
        return;
    }
    // An element is updated where it is, so that appending to a string in it copies nothing.
    if (Variable* element = container.isTable() ? KorvelScript::findTableEntry(container.asTable(), key)
                                                : findArrayElement(container, key)) {
        applyCompound(*element, operation, value);
        return;
    }
    Variable current = script.getIndexedValue(container, key);
    applyCompound(current, operation, value);
    script.setIndexedValue(container, key, std::move(current), false);
}

Variable& storeNested(KorvelScript& script, Variable& root, Arguments keys, char operation, Variable value) {
    Variable* container = &root;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        container = &innerContainer(script, *container, keys[i], keys[i + 1], operation == kPlainAssignment);
    }
    storeElement(script, *container, keys.back(), operation, std::move(value));
    return *container;
}
