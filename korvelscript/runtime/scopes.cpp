#include "korvelscript/runtime/scopes.h"

Name& NameTable::intern(const kv::string& text) {
    kv::unique_ptr<Name>& name = names[text];
    if (!name) {
        name = kv::make_unique<Name>();
    }
    return *name;
}

Name* NameTable::find(const kv::string& text) const {
    const kv::unique_ptr<Name>* name = names.lookup(text);
    return name != nullptr ? name->get() : nullptr;
}

// A coroutine may be dropped in the middle of its blocks. No call in fast mode lasts beyond a statement.
ScopeStack::~ScopeStack() {
    while (!localScopes.empty()) {
        closeBlock();
    }
    while (!frameScopes.empty()) {
        closeFrame();
    }
    while (freeBindings != nullptr) {
        delete std::exchange(freeBindings, freeBindings->nextInScope);
    }
}

void ScopeStack::swap(ScopeStack& other) {
    std::swap(owner, other.owner);
    frameScopes.swap(other.frameScopes);
    localScopes.swap(other.localScopes);
    fastCalls.swap(other.fastCalls);
    std::swap(freeBindings, other.freeBindings);
    std::swap(scopesOpened, other.scopesOpened);
}

void ScopeStack::hide(const Scope& scope) {
    for (const Binding* binding = scope.first; binding != nullptr; binding = binding->nextInScope) {
        unlink(*binding);
    }
}

// Of two parameters with one name, the one that was seen comes first here and must come out on top again.
void ScopeStack::reveal(const Scope& scope) {
    for (Binding* binding = scope.first; binding != nullptr; binding = binding->nextInScope) {
        binding->hidden = std::exchange(*placeInChain(binding->chain, scope.order - 1), binding);
    }
}
