// Where variables live. Scoping is dynamic: a name means the variable of the most recently opened scope that
// declares it, whichever function opened that scope, and otherwise the global.
//
// Nothing is searched to find it. Each name heads a chain of the variables that bear it, newest first and the
// global last, and linked code points straight at the name. A variable never moves while its scope is open.
#pragma once

#include "korvelscript/frontend/parsed_line.h"
#include "korvelscript/runtime/variable.h"
#include "runtime/support/pointers.h"
#include "runtime/support/string.h"
#include "runtime/support/unordered_map.h"
#include "runtime/support/vector.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// The program and its coroutine share the globals and nothing else, so a name keeps a chain for each.
enum ScopeOwner : size_t { kProgramScopes, kCoroutineScopes, kScopeOwnerCount };

enum class BindingKind : uint8_t {
    Assignable,
    FastParameter, // of a function in fast mode: expressions read it, assignments pass over it
    Undefined,     // a global that nothing has set; it reads as nil
};

// One variable.
struct Binding {
    Variable value;
    Binding* hidden = nullptr;      // the next older variable of the same name
    Binding* nextInScope = nullptr; // or the next free one
    Binding** chain = nullptr;
    uint64_t scopeOrder = 0; // 0 for a global
    BindingKind kind = BindingKind::Undefined;
};

struct Name {
    Name() = default;
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;

    void defineGlobal(Variable value) {
        global.value = std::move(value);
        global.kind = BindingKind::Assignable;
    }

    Binding* newest[kScopeOwnerCount] = {&global, &global};
    Binding global;
};

// Every name that an interpreter has met. Names are never removed.
class NameTable {
public:
    Name& intern(const kv::string& text);
    Name* find(const kv::string& text) const;

private:
    kv::unordered_map<kv::string, kv::unique_ptr<Name>> names;
};

using Parameters = kv::span<Name* const>;

// The open scopes of the program, or those of a coroutine.
class ScopeStack {
public:
    explicit ScopeStack(ScopeOwner scopeOwner) : owner(scopeOwner) {}
    ScopeStack(const ScopeStack&) = delete;
    ScopeStack& operator=(const ScopeStack&) = delete;
    ~ScopeStack();

    void swap(ScopeStack& other);

    // What an expression reads under this name; nil when there is no such variable.
    const Variable& read(const Name& name) const { return name.newest[owner]->value; }
    bool isDefined(const Name& name) const { return name.newest[owner]->kind != BindingKind::Undefined; }

    // What an assignment to this name overwrites; null when there is no such variable.
    Variable* findAssignable(const Name& name) const {
        Binding* binding = name.newest[owner];
        while (binding->kind != BindingKind::Assignable) {
            if (binding->kind == BindingKind::Undefined) {
                return nullptr;
            }
            binding = binding->hidden;
        }
        return &binding->value;
    }

    // What an assignment with this prefix writes to, made if need be.
    Variable& findOrDeclare(Name& name, ScopeTarget target) {
        if (target != ScopeTarget::Default) {
            return target == ScopeTarget::Local ? declareInBlock(name) : declareInFrame(name);
        }
        if (Variable* existing = findAssignable(name)) [[likely]] {
            return *existing;
        }
        name.defineGlobal({});
        return name.global.value;
    }

    // A frame holds the parameters of a call or the variables of a `for`, and `native` declarations.
    void openFrame(Parameters parameters = {}, Arguments args = {}) {
        open(frameScopes, parameters, args, BindingKind::Assignable);
    }
    void closeFrame() { close(frameScopes); }

    // A block holds `local` declarations.
    void openBlock() { open(localScopes); }
    void closeBlock() { close(localScopes); }
    bool hasBlock() const { return !localScopes.empty(); }

    // Only the innermost of the calls in fast mode shows its parameters.
    void openFastCall(Parameters parameters, Arguments args) {
        if (!fastCalls.empty()) {
            hide(fastCalls.back());
        }
        open(fastCalls, parameters, args, BindingKind::FastParameter);
    }
    void closeFastCall() {
        close(fastCalls);
        if (!fastCalls.empty()) {
            reveal(fastCalls.back());
        }
    }

    // Each gives the variable of that name in the innermost scope of its kind, for the caller to assign.
    Variable& declareInFrame(Name& name) { return declare(name, innermost(frameScopes)); }
    Variable& declareInBlock(Name& name) { return declare(name, innermost(localScopes)); }

private:
    struct Scope {
        Binding* first;
        uint64_t order;
    };
    using Scopes = kv::vector<Scope>;

    void open(Scopes& scopes) { scopes.push_back({nullptr, ++scopesOpened}); }

    // Of two parameters with one name, the first is linked last and so is the one that is seen.
    void open(Scopes& scopes, Parameters parameters, Arguments args, BindingKind kind) {
        Scope scope{nullptr, ++scopesOpened};
        for (size_t i = parameters.size(); i-- > 0;) {
            Binding** const chain = &parameters[i]->newest[owner];
            Variable& value = add(chain, chain, scope, kind);
            new (&value) Variable(i < args.size() ? args[i] : Variable());
        }
        scopes.push_back(scope);
    }

    // A free binding keeps nil or an int, so that a new value can be made over it.
    void close(Scopes& scopes) {
        Binding* binding = scopes.back().first;
        scopes.pop_back();
        while (binding != nullptr) {
            Binding* const next = binding->nextInScope;
            unlink(*binding);
            binding->nextInScope = std::exchange(freeBindings, binding);
            if (!binding->value.isInt()) {
                binding->value.setNil();
            }
            binding = next;
        }
    }

    // A declaration that finds no scope of its kind opens one, which then stays.
    Scope& innermost(Scopes& scopes) {
        if (scopes.empty()) [[unlikely]] {
            open(scopes);
        }
        return scopes.back();
    }

    Variable& declare(Name& name, Scope& scope) {
        Binding** const chain = &name.newest[owner];
        Binding** const place = placeInChain(chain, scope.order);
        return (*place)->scopeOrder == scope.order ? (*place)->value
                                                   : add(chain, place, scope, BindingKind::Assignable);
    }

    Variable& add(Binding** chain, Binding** place, Scope& scope, BindingKind kind) {
        Binding* const binding = freeBindings != nullptr ? freeBindings : newBinding();
        freeBindings = std::exchange(binding->nextInScope, scope.first);
        scope.first = binding;
        binding->hidden = std::exchange(*place, binding);
        binding->chain = chain;
        binding->scopeOrder = scope.order;
        binding->kind = kind;
        return binding->value;
    }

    [[gnu::cold, gnu::noinline]] static Binding* newBinding() { return new Binding; }

    // The head of the chain, unless the scope is older than another that has the name: `native` can do that.
    static Binding** placeInChain(Binding** place, uint64_t scopeOrder) {
        while ((*place)->scopeOrder > scopeOrder) {
            place = &(*place)->hidden;
        }
        return place;
    }

    static void unlink(const Binding& binding) {
        Binding** place = binding.chain;
        while (*place != &binding) {
            place = &(*place)->hidden;
        }
        *place = binding.hidden;
    }

    static void hide(const Scope& scope);
    static void reveal(const Scope& scope);

    ScopeOwner owner;
    Scopes frameScopes;
    Scopes localScopes;
    Scopes fastCalls;
    Binding* freeBindings = nullptr;
    uint64_t scopesOpened = 0;
};

// The guards below each open a scope for as long as they live.
template <void (ScopeStack::*Close)()>
class ScopeGuard {
public:
    explicit ScopeGuard(ScopeStack& stack) : scopes(stack) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    ~ScopeGuard() { (scopes.*Close)(); }

private:
    ScopeStack& scopes;
};

struct LocalScopeGuard : ScopeGuard<&ScopeStack::closeBlock> {
    explicit LocalScopeGuard(ScopeStack& stack) : ScopeGuard(stack) { stack.openBlock(); }
};

struct FrameScopeGuard : ScopeGuard<&ScopeStack::closeFrame> {
    explicit FrameScopeGuard(ScopeStack& stack, Parameters parameters = {}, Arguments args = {})
        : ScopeGuard(stack) {
        stack.openFrame(parameters, args);
    }
};

struct FastCallScopeGuard : ScopeGuard<&ScopeStack::closeFastCall> {
    FastCallScopeGuard(ScopeStack& stack, Parameters parameters, Arguments args) : ScopeGuard(stack) {
        stack.openFastCall(parameters, args);
    }
};
