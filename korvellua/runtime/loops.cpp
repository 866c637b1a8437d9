// The three loops. They differ only in how they advance: a pass runs and ends in the same way in all.
#include "korvellua/runtime/calls.h"
#include "korvellua/runtime/conditions.h"
#include "korvellua/runtime/iterator.h"
#include "korvellua/runtime/statements.h"

namespace korvel::lua {
namespace {

// The counter of a numeric `for` with a float among its bounds, which counts in doubles. Like every counter,
// it is held apart from the loop variable, which the body may change.
class FloatCounter {
public:
    FloatCounter(Number start, Number limit, Number step)
        : value(start.asFloat()), limit(limit.asFloat()), step(step.asFloat()) {}

    bool next(Value& variable) {
        if (!(step > 0 && value <= limit) && !(step < 0 && value >= limit)) {
            return false;
        }
        variable = numericResult(value);
        value = kv::roundToDouble(value + step);
        return true;
    }

private:
    double value;
    const double limit;
    const double step;
};

// The counter of a loop in integers alone, which goes one way: most loops count up by one.
template <bool kUpwards>
class IntegerCounter {
public:
    IntegerCounter(long long start, long long limit, long long step)
        : at(start), limit(limit), step(step), isOver(isPast(start)) {}

    bool next(Value& variable) {
        if (isOver) {
            return false;
        }
        variable = at;
        isOver = __builtin_add_overflow(at, step, &at) || isPast(at);
        return true;
    }

private:
    bool isPast(long long position) const { return kUpwards ? position > limit : position < limit; }

    long long at;
    const long long limit;
    const long long step;
    bool isOver;
};

struct Bounds {
    Number start;
    Number limit;
    Number step;
};

// What a loop needs only to get started stays out of its frame, which a recursive script pays for at each
// level.
[[gnu::noinline]] Bounds evaluateBounds(const NumericForStmt& loop, Environment* env) {
    const Number start = evaluateNumber(*loop.start, env);
    const Number limit = evaluateNumber(*loop.limit, env);
    const Number step = loop.step ? evaluateNumber(*loop.step, env) : 1LL;
    if (!start || !limit || !step) {
        failRuntime(loop.line, "numeric for loop expects numeric bounds");
    }
    if (isZero(step)) {
        failRuntime(loop.line, "numeric for step cannot be zero");
    }
    return {start, limit, step};
}

// Only the first value counts, so a single expression, which is the usual `pairs(t)`, is asked for one.
[[gnu::noinline]] IteratorPtr evaluateIterator(const GenericForStmt& loop, Environment* env) {
    Value first;
    if (loop.iterators.size() == 1) {
        first = evaluateExpression(*loop.iterators.front(), env);
    } else {
        MultiValue values;
        evaluateExpressionList(loop.iterators, env, values);
        first = firstOrNil(std::move(values));
    }
    if (!first.isIterator()) {
        failRuntime(loop.line, "generic for loop expects an iterator");
    }
    return first.get<IteratorPtr>();
}

// Runs `pass` for as long as `advance` says that there is another. Only the pass is inside the loop, as far
// as a `break` in a called function is concerned.
template <typename Advance, typename Pass>
[[gnu::always_inline]] inline Flow repeat(ValueList& results, Advance advance, Pass pass) {
    const uint32_t earlierResults = results.size();
    while (advance()) {
        try {
            if (const Flow flow = pass(); flow != Flow::Normal) [[unlikely]] {
                return flow == Flow::Break ? Flow::Normal : flow;
            }
        } catch (const BreakSignal&) {
            results.resize(earlierResults); // it may have cut a `return` short
            break;
        }
    }
    return Flow::Normal;
}

// For a body with a scope of its own, in whose slots the loop variables are set by the advance that
// `makeAdvance` makes for them: the slots stay where they are for the length of the loop. Each pass lets go
// of what the body's locals held, as the loop variables are set.
template <typename MakeAdvance>
[[gnu::noinline]] Flow runPasses(const ScopedBlock& loop, uint32_t variableCount, Environment& scope,
                                 ValueList& results, MakeAdvance& makeAdvance) {
    const ScopeSlots slots(scope, loop);
    auto advance = makeAdvance(scope.slots);
    const bool hasBodyLocals = loop.slotCount > variableCount;
    const auto clearAndAdvance = [&] {
        if (hasBodyLocals) {
            slots.release(variableCount);
        }
        return advance();
    };
    return repeat(results, clearAndAdvance, [&] { return executeBlock(loop, scope, results); });
}

template <typename MakeAdvance>
[[gnu::noinline]] Flow runInOwnEnvironment(const ScopedBlock& loop, uint32_t variableCount, Environment* env,
                                           ValueList& results, MakeAdvance& makeAdvance) {
    Environment own(*env, loop.slotCount);
    return runPasses(loop, variableCount, own, results, makeAdvance);
}

// A folded scope's slots lie in the enclosing environment. Only a scope that is not makes an environment, in
// a frame of its own, so that the usual loop keeps none on the stack while its body runs.
template <typename MakeAdvance>
[[gnu::always_inline]] inline Flow runLoop(const ScopedBlock& loop, uint32_t variableCount, Environment* env,
                                           ValueList& results, MakeAdvance makeAdvance) {
    return loop.isFolded ? runPasses(loop, variableCount, *env, results, makeAdvance)
                         : runInOwnEnvironment(loop, variableCount, env, results, makeAdvance);
}

// One step of an iterator value, or of a walk that the loop holds itself.
[[gnu::always_inline]] inline bool step(IteratorPtr& iterator, Value& first, Value& second) {
    return iterator->nextIteratorItem(first, second);
}

template <typename Walk>
[[gnu::always_inline]] inline bool step(Walk& walk, Value& first, Value& second) {
    return walk.next(first, second);
}

// The iterator that `makeIterator` makes as the loop starts lies in the frame of the passes: that of a value
// is held there, and one that the loop makes for itself lies there whole.
template <typename MakeIterator>
[[gnu::always_inline]] inline Flow runGenericFor(const GenericForStmt& loop, Environment* env,
                                                 ValueList& results, MakeIterator makeIterator) {
    const kv::vector<uint32_t>& variables = loop.variableSlots;
    return runLoop(loop, static_cast<uint32_t>(variables.size()), env, results, [&](ValueList& slots) {
        Value& first = slots[variables[0]];
        Value* const second = variables.size() > 1 ? &slots[variables[1]] : nullptr;
        const bool hasMoreVariables = variables.size() > IteratorState::kValuesPerItem;
        return [&, second, hasMoreVariables, iterator = makeIterator(), unwanted = Value()]() mutable {
            if (hasMoreVariables) [[unlikely]] {
                for (size_t i = IteratorState::kValuesPerItem; i < variables.size(); ++i) {
                    slots[variables[i]] = {};
                }
            }
            return step(iterator, first, second ? *second : unwanted);
        };
    });
}

// The table of `pairs(t)` or `ipairs(t)` while the name holds the library's function, as it nearly always
// does, or an empty pointer. The name and the argument are evaluated in the order of a call; they cannot call
// anything, so the general loop may read them again where this does not apply, and sees the same.
[[gnu::noinline]] TablePtr libraryWalkOf(const GenericForStmt& loop, Environment* env, bool& isIpairs) {
    const auto& call = as<CallExpr>(*loop.iterators.front());
    Value heldCallee;
    const Value& callee = borrowValue(*call.callee, env, heldCallee);
    isIpairs = callee.isIdenticalTo(env->interpreter.ipairsFunction);
    if (!isIpairs && !callee.isIdenticalTo(env->interpreter.pairsFunction)) {
        return nullptr;
    }
    Value walked = evaluateArgument(*call.arguments.front(), env);
    if (!walked.isTable()) {
        return nullptr;
    }
    return walked.get<TablePtr>();
}

// Such a loop makes no call. One over `ipairs` also needs no iterator value, which nothing else could see,
// and takes its steps itself; one over `pairs` keeps its walk in an iterator, which is smaller on the stack
// that a recursion through it fills.
Flow executeLibraryFor(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& loop = as<GenericForStmt>(statement);
    bool isIpairs = false;
    const TablePtr walked = libraryWalkOf(loop, env, isIpairs);
    if (!walked) {
        return executeGenericFor(statement, env, results);
    }
    if (isIpairs) {
        return runGenericFor(loop, env, results, [&] { return SequenceSteps(walked); });
    }
    return runGenericFor(loop, env, results, [&] { return IteratorState::makePairs(walked); });
}

// A `while` whose body declares no local, with its condition in its own routine.
template <typename Condition>
Flow executeWhileOf(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& loop = as<WhileStmt>(statement);
    const auto holds = [&] { return Condition::truth(*loop.condition, env); };
    return repeat(results, holds, [&] { return executeStatements(loop.body, env, results); });
}

} // namespace

Flow executeWhile(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& loop = as<WhileStmt>(statement);
    const auto holds = [&] { return evaluateCondition(*loop.condition, env); };
    if (loop.slotCount == 0) {
        return repeat(results, holds, [&] { return executeStatements(loop.body, env, results); });
    }
    return runLoop(loop, 0, env, results, [&](ValueList&) { return holds; });
}

Flow executeNumericFor(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& loop = as<NumericForStmt>(statement);
    const auto [start, limit, step] = evaluateBounds(loop, env);
    const auto count = [&](auto counter) {
        return runLoop(loop, 1, env, results, [&](ValueList& slots) {
            return [&counter, &variable = slots[loop.variableSlot]] { return counter.next(variable); };
        });
    };
    if (areIntegers(start, limit) && step.isInteger()) {
        return step.integer() > 0
                   ? count(IntegerCounter<true>(start.integer(), limit.integer(), step.integer()))
                   : count(IntegerCounter<false>(start.integer(), limit.integer(), step.integer()));
    }
    return count(FloatCounter(start, limit, step));
}

Flow executeGenericFor(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& loop = as<GenericForStmt>(statement);
    const IteratorPtr iterator = evaluateIterator(loop, env);
    return runGenericFor(loop, env, results, [&] { return iterator; });
}

Executor* chooseWhile(const WhileStmt& loop) {
    if (loop.slotCount != 0) {
        return executeWhile;
    }
    // The loop's frame stays on the stack while its body runs, so it takes no arithmetic into itself.
    return forCondition<false>(*loop.condition, []<typename Condition>(Condition) -> Executor* {
        if constexpr (std::is_same_v<Condition, AnyCondition>) {
            return executeWhile;
        } else {
            return executeWhileOf<Condition>;
        }
    });
}

Executor* chooseGenericFor(const GenericForStmt& loop) {
    if (loop.iterators.size() != 1 || loop.iterators.front()->kind != ExprKind::Call) {
        return executeGenericFor;
    }
    const auto& call = as<CallExpr>(*loop.iterators.front());
    const bool isPlain = call.callee && call.callee->kind == ExprKind::Variable &&
                         call.arguments.size() == 1 && !call.arguments.front()->mayCall;
    return isPlain ? executeLibraryFor : executeGenericFor;
}

} // namespace korvel::lua
