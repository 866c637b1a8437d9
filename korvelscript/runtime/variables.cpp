// Variables by the text of their names, for embedders and builtins. Running code has its names linked.
#include "korvelscript/korvelscript.h"

// Looks the name up with find rather than intern, so asking for an unknown name gives null without
// creating an entry for it.
const Variable* KorvelScript::resolveVariablePtr(const kv::string& name) const {
    const Name* known = globalSlots.find(name);
    return known != nullptr ? scopes.findAssignable(*known) : nullptr;
}

// On false, `out` keeps whatever the caller had in it.
bool KorvelScript::resolveVariable(const kv::string& name, Variable& out) const {
    const Variable* variable = resolveVariablePtr(name);
    if (variable != nullptr) {
        out = *variable;
    }
    return variable != nullptr;
}

Variable KorvelScript::pullVariable(const kv::string& name) const {
    Variable value;
    if (!resolveVariable(name, value)) {
        throwRuntimeError("Variable not found: ", name);
    }
    return value;
}

// Interns the name, so unlike the lookups it accepts one not seen before, and defines a global
// whatever scopes are open.
void KorvelScript::pushVariable(const kv::string& name, const Variable& value) {
    globalSlots.intern(name).defineGlobal(value);
}

// False means that nothing was stored; no variable is created here.
bool KorvelScript::assignExistingVariableFast(const Name& name, const Variable& value) {
    Variable* variable = resolveExistingVariableFastMutable(name);
    if (variable != nullptr) {
        *variable = value;
    }
    return variable != nullptr;
}

bool KorvelScript::assignExistingVariable(const kv::string& name, const Variable& value) {
    const Name* known = globalSlots.find(name);
    // The null test must come first, because the right side dereferences `known`.
    return known != nullptr && assignExistingVariableFast(*known, value);
}

void KorvelScript::assignVariable(const kv::string& name, const Variable& value, ScopeTarget target) {
    assignVariableFast(globalSlots.intern(name), Variable(value), target);
}
