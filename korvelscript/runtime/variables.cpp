// Variables by the text of their names, for embedders and builtins. Running code has its names linked.
#include "korvelscript/korvelscript.h"

const Variable* KorvelScript::resolveVariablePtr(const kv::string& name) const {
    const Name* known = globalSlots.find(name);
    return known != nullptr ? scopes.findAssignable(*known) : nullptr;
}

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

void KorvelScript::pushVariable(const kv::string& name, const Variable& value) {
    globalSlots.intern(name).defineGlobal(value);
}

bool KorvelScript::assignExistingVariable(const kv::string& name, const Variable& value) {
    const bool exists = resolveVariablePtr(name) != nullptr;
    if (exists) {
        assignVariable(name, value, ScopeTarget::Default);
    }
    return exists;
}

void KorvelScript::assignVariable(const kv::string& name, const Variable& value, ScopeTarget target) {
    scopes.findOrDeclare(globalSlots.intern(name), target) = value;
}
