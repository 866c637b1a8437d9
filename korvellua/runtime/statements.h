// How statements run. Like an expression, each is given its routine before the chunk starts. A C++ exception
// costs as much as a hundred script calls, so `return`, `break` and a plain `error(message)` travel outwards
// as a status, and the values of a `return` are appended to `results`.
#pragma once

#include "korvellua/runtime/evaluator.h"

namespace korvel::lua {

// How a statement or a block ended. An Error has appended its message to `results`.
enum class Flow : uint8_t { Normal, Return, Break, Error };

[[noreturn, gnu::cold]] void throwFlow(Flow flow, const LuaVM::Impl& interpreter, ValueList& results);

// At the end of a function or a chunk, a Break or an Error has to go on as an exception.
inline void endFlow(Flow flow, const LuaVM::Impl& interpreter, ValueList& results) {
    if (flow == Flow::Break || flow == Flow::Error) {
        throwFlow(flow, interpreter, results);
    }
}

[[gnu::always_inline]] inline Flow executeStatement(const Stmt& statement, Environment* env,
                                                    ValueList& results) {
    return statement.executor(statement, env, results);
}

[[gnu::always_inline]] inline Flow executeStatements(const Block& block, Environment* env,
                                                     ValueList& results) {
    for (const StmtPtr& statement : block) {
        if (const Flow flow = executeStatement(*statement, env, results); flow != Flow::Normal) {
            return flow;
        }
    }
    return Flow::Normal;
}

Flow executeCapturable(const ScopedBlock& block, Environment& prepared, ValueList& results);

// The slots of a scope in its environment: all of its own environment's, or those that a folded scope took
// in the enclosing one. What a folded scope's slots refer to is let go of when it ends, however it ends, as
// its own environment would have been.
class ScopeSlots {
public:
    ScopeSlots(Environment& env, const ScopedBlock& block)
        : slots(env.slots), first(block.isFolded ? block.firstSlot : 0), end(first + block.slotCount),
          isFolded(block.isFolded) {}
    ScopeSlots(const ScopeSlots&) = delete;
    ~ScopeSlots() {
        if (isFolded) {
            release(0);
        }
    }

    // Lets go of what the slots from the given one of the scope's on refer to. A number may stay, as no
    // local is read before it is declared.
    void release(uint32_t from) const {
        // The slots stay in place while the scope runs: a frame's never move once its arguments are in.
        for (Value *slot = slots.data() + first + from, *last = slots.data() + end; slot < last; ++slot) {
            if (slot->holdsReference()) {
                *slot = {};
            }
        }
    }

private:
    ValueList& slots;
    const uint32_t first;
    const uint32_t end;
    const bool isFolded;
};

// Runs a block in the stack environment that was prepared for it. If a closure could capture that, its slots
// move to a shared one first; in a loop, each pass thus gives its closures variables of their own.
[[gnu::always_inline]] inline Flow executeBlock(const ScopedBlock& block, Environment& prepared,
                                                ValueList& results) {
    return block.usesStackEnvironment ? executeStatements(block.body, &prepared, results)
                                      : executeCapturable(block, prepared, results);
}

[[gnu::always_inline]] inline void assignTarget(const AssignTarget& target, Value&& value, Environment* env) {
    target.writer(target, std::move(value), env);
}

// For a statement or a target that has been resolved.
Executor* chooseExecutor(const Stmt& statement);
Executor* chooseAssignment(const AssignmentStmt& assignment);
Writer* chooseWriter(const AssignTarget& target);

Executor* chooseGenericFor(const GenericForStmt& loop);
Executor* chooseWhile(const WhileStmt& loop);

Executor executeWhile, executeNumericFor, executeGenericFor;

} // namespace korvel::lua
