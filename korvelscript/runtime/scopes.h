// Where variables live. Scoping is dynamic: a name means the variable of the most recently opened scope that
// declares it, whichever function opened that scope, and otherwise the global.
//
// Nothing is searched to find it. Each name heads a chain of the variables that bear it, newest first and the
// global last, and linked code points straight at the name. A variable never moves while its scope is open.
//
// The parameters of a call lie side by side in blocks that are taken and given back as a stack, since calls
// nest: binding one is a few stores, with no list of free variables to take it from and put it back on, and
// a call of many parameters costs little more than one of a few.
#pragma once

#include "korvelscript/frontend/parsed_line.h"
#include "korvelscript/runtime/variable.h"
#include "runtime/support/pointers.h"
#include "runtime/support/string.h"
#include "runtime/support/unordered_map.h"

#include <algorithm>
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

// Room for the parameters of the frames that are open. A block is never moved or shrunk while it is in use.
struct ParameterBlock {
    explicit ParameterBlock(size_t capacity) : slots(new Binding[capacity]), end(slots + capacity) {}
    ParameterBlock(const ParameterBlock&) = delete;
    ParameterBlock& operator=(const ParameterBlock&) = delete;
    ~ParameterBlock() { delete[] slots; }

    Binding* const slots;
    Binding* const end;
    ParameterBlock* previous = nullptr;
    ParameterBlock* next = nullptr;
    Binding* resumeAt = nullptr; // where the block below goes on once this one is left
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
    void openFrame() { open(frameScopes); }
    void openFrame(Parameters parameters, Arguments args) {
        open(frameScopes, parameters, args, BindingKind::Assignable);
    }
    [[gnu::noinline]] void closeFrame();          // a loop closes its frame once, and is smaller without it
    void closeCallFrame() { close(frameScopes); } // the frame of a call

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
    // The variables of a scope are linked into a list, but for the parameters of a call, which lie side by
    // side. A call in fast mode declares nothing else, so its list stays empty.
    struct Scope {
        Binding* first;
        uint64_t order;
    };
    struct CallScope : Scope {
        CallScope() = default;
        explicit CallScope(uint64_t scopeOrder) : Scope{nullptr, scopeOrder} {}

        Binding* parameters = nullptr;
        Binding* parametersEnd = nullptr;
    };

    // A block opens and closes on every pass of a loop, and a frame on every call, far more often than the
    // stack of them grows, so its top is a pointer: opening one is a store and a step, and closing one a
    // step back.
    template <class Record>
    class Records {
    public:
        Records() = default;
        Records(const Records&) = delete;
        Records& operator=(const Records&) = delete;
        ~Records() { delete[] first; }

        bool empty() const { return top == first; }
        Record& back() { return top[-1]; }
        Record& push(const Record& record) {
            if (top == end) [[unlikely]] {
                grow();
            }
            return *top++ = record;
        }
        void pop_back() { --top; }
        void swap(Records& other) {
            std::swap(first, other.first);
            std::swap(top, other.top);
            std::swap(end, other.end);
        }

    private:
        [[gnu::noinline]] void grow() {
            constexpr size_t kFirstRecords = 16;
            const auto count = static_cast<size_t>(top - first);
            const size_t capacity = count == 0 ? kFirstRecords : 2 * count;
            Record* const records = new Record[capacity];
            std::copy(first, top, records);
            delete[] first;
            first = records;
            top = records + count;
            end = records + capacity;
        }

        Record* first = nullptr;
        Record* top = nullptr;
        Record* end = nullptr;
    };
    using Blocks = Records<Scope>;
    using Frames = Records<CallScope>;

    void open(Blocks& scopes) { scopes.push({nullptr, ++scopesOpened}); }
    void open(Frames& scopes) { scopes.push(CallScope(++scopesOpened)); }

    // Of two parameters with one name, the first is linked last and so is the one that is seen. Those that
    // no argument is given for come last, and are linked first.
    void open(Frames& scopes, Parameters parameters, Arguments args, BindingKind kind) {
        CallScope& scope = scopes.push(CallScope(++scopesOpened));
        if (const size_t count = parameters.size(); count != 0) {
            Binding* const slots = takeParameterSlots(count);
            scope.parameters = slots;
            scope.parametersEnd = slots + count;
            size_t given = args.size();
            if (given < count) [[unlikely]] {
                bindMissing(slots, parameters, given, scope.order, kind);
            } else {
                given = count;
            }
            for (size_t i = given; i > 0; --i) {
                new (&bindParameter(slots[i - 1], *parameters[i - 1], scope.order, kind))
                    Variable(args[i - 1]);
            }
        }
    }

    // Those from `given` on, which are nil.
    [[gnu::noinline]] void bindMissing(Binding* slots, Parameters parameters, size_t given, uint64_t order,
                                       BindingKind kind) {
        for (size_t i = parameters.size(); i > given; --i) {
            new (&bindParameter(slots[i - 1], *parameters[i - 1], order, kind)) Variable();
        }
    }

    Variable& bindParameter(Binding& binding, Name& parameter, uint64_t order, BindingKind kind) {
        Binding** const chain = &parameter.newest[owner];
        binding.hidden = std::exchange(*chain, &binding);
        binding.chain = chain;
        binding.scopeOrder = order;
        binding.kind = kind;
        return binding.value;
    }

    void close(Blocks& scopes) {
        Binding* const declared = scopes.back().first;
        scopes.pop_back();
        releaseDeclared(declared);
    }

    // Frames close in the order opposite to that they were opened in, so the parameters of the one that
    // closes are at the top, and giving them back leaves the top where they began.
    [[gnu::always_inline]] void close(Frames& scopes) {
        const CallScope& scope = scopes.back();
        Binding* const declared = scope.first;
        Binding* const parameters = scope.parameters;
        Binding* const parametersEnd = scope.parametersEnd;
        scopes.pop_back();
        releaseDeclared(declared);
        if (parameters != nullptr) {
            for (Binding* parameter = parameters; parameter != parametersEnd; ++parameter) {
                release(*parameter);
            }
            giveBackParameterSlots(parameters);
        }
    }

    // A free binding keeps nil or an int, so that a new value can be made over it. The scope's list, which
    // runs through the same links as the free one, goes onto it whole.
    void releaseDeclared(Binding* declared) {
        if (declared == nullptr) {
            return;
        }
        Binding* last = declared;
        for (;;) {
            release(*last);
            if (last->nextInScope == nullptr) {
                break;
            }
            last = last->nextInScope;
        }
        last->nextInScope = std::exchange(freeBindings, declared);
    }

    static void release(Binding& binding) {
        unlink(binding);
        if (!binding.value.isInt()) {
            binding.value.setNil();
        }
    }

    // The room is measured in bytes, which spares a division.
    Binding* takeParameterSlots(size_t count) {
        const auto room =
            reinterpret_cast<uintptr_t>(parameterEnd) - reinterpret_cast<uintptr_t>(parameterTop);
        if (room < count * sizeof(Binding)) [[unlikely]] {
            enterParameterBlock(count);
        }
        return std::exchange(parameterTop, parameterTop + count);
    }

    void giveBackParameterSlots(Binding* first) {
        parameterTop = first;
        if (first == parameterBlockEntry) [[unlikely]] {
            leaveParameterBlock();
        }
    }

    [[gnu::cold, gnu::noinline]] void enterParameterBlock(size_t count);
    [[gnu::cold, gnu::noinline]] void leaveParameterBlock();

    // A declaration that finds no scope of its kind opens one, which then stays.
    template <class Scopes>
    Scope& innermost(Scopes& scopes) {
        if (scopes.empty()) [[unlikely]] {
            openOutermost(scopes);
        }
        return scopes.back();
    }

    template <class Scopes>
    [[gnu::cold, gnu::noinline]] void openOutermost(Scopes& scopes) {
        open(scopes);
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

    static void hide(const CallScope& call);
    static void reveal(const CallScope& call);

    ScopeOwner owner;
    Frames frameScopes;
    Blocks localScopes;
    Frames fastCalls;
    Binding* freeBindings = nullptr;
    uint64_t scopesOpened = 0;
    ParameterBlock* parameterBlock = nullptr; // the one in use; those below it are full
    Binding* parameterTop = nullptr;
    Binding* parameterEnd = nullptr;
    Binding* parameterBlockEntry = nullptr; // the first slot of the block in use, unless no block is below it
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
    explicit FrameScopeGuard(ScopeStack& stack) : ScopeGuard(stack) { stack.openFrame(); }
};

struct CallFrameScopeGuard : ScopeGuard<&ScopeStack::closeCallFrame> {
    CallFrameScopeGuard(ScopeStack& stack, Parameters parameters, Arguments args) : ScopeGuard(stack) {
        stack.openFrame(parameters, args);
    }
};

struct FastCallScopeGuard : ScopeGuard<&ScopeStack::closeFastCall> {
    FastCallScopeGuard(ScopeStack& stack, Parameters parameters, Arguments args) : ScopeGuard(stack) {
        stack.openFastCall(parameters, args);
    }
};
