#include "korvelscript/runtime/scopes.h"

#include <algorithm>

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
    ParameterBlock* block = parameterBlock;
    while (block != nullptr && block->previous != nullptr) {
        block = block->previous;
    }
    while (block != nullptr) {
        delete std::exchange(block, block->next);
    }
}

void ScopeStack::swap(ScopeStack& other) {
    std::swap(owner, other.owner);
    frameScopes.swap(other.frameScopes);
    localScopes.swap(other.localScopes);
    fastCalls.swap(other.fastCalls);
    std::swap(freeBindings, other.freeBindings);
    std::swap(scopesOpened, other.scopesOpened);
    std::swap(parameterBlock, other.parameterBlock);
    std::swap(parameterTop, other.parameterTop);
    std::swap(parameterEnd, other.parameterEnd);
    std::swap(parameterBlockEntry, other.parameterBlockEntry);
}

void ScopeStack::closeFrame() {
    close(frameScopes);
}

// A block that is too small for the call is dropped with those above it, which are all empty.
void ScopeStack::enterParameterBlock(size_t count) {
    constexpr size_t kSlotsInBlock = 64;
    ParameterBlock* next = parameterBlock != nullptr ? parameterBlock->next : nullptr;
    if (next != nullptr && static_cast<size_t>(next->end - next->slots) < count) {
        parameterBlock->next = nullptr;
        while (next != nullptr) {
            delete std::exchange(next, next->next);
        }
    }
    if (next == nullptr) {
        next = new ParameterBlock(std::max(kSlotsInBlock, count));
        next->previous = parameterBlock;
        if (parameterBlock != nullptr) {
            parameterBlock->next = next;
        }
    }
    next->resumeAt = parameterTop;
    parameterBlockEntry = parameterBlock != nullptr ? next->slots : nullptr;
    parameterBlock = next;
    parameterTop = next->slots;
    parameterEnd = next->end;
}

void ScopeStack::leaveParameterBlock() {
    parameterTop = parameterBlock->resumeAt;
    parameterBlock = parameterBlock->previous;
    parameterEnd = parameterBlock->end;
    parameterBlockEntry = parameterBlock->previous != nullptr ? parameterBlock->slots : nullptr;
}

void ScopeStack::hide(const CallScope& call) {
    for (const Binding* binding = call.parameters; binding != call.parametersEnd; ++binding) {
        unlink(*binding);
    }
}

// Of two parameters with one name, the one that was seen comes first here and must come out on top again.
void ScopeStack::reveal(const CallScope& call) {
    for (Binding* binding = call.parameters; binding != call.parametersEnd; ++binding) {
        binding->hidden = std::exchange(*placeInChain(binding->chain, call.order - 1), binding);
    }
}
