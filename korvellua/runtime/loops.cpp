// The three loops. They differ only in how they advance: a pass runs and ends in the same way in all.
#include "korvellua/runtime/calls.h"
#include "korvellua/runtime/iterator.h"
#include "korvellua/runtime/statements.h"

namespace korvel::lua {
namespace {

// The counters of a numeric `for`. They are held apart from the loop variable, which the body may change.
class IntegerCounter {
public:
    IntegerCounter(long long start, long long limit, long long step)
        : value(start), limit(limit), step(step) {}

    bool next(Value& variable) {
        if (hasOverflowed || (step > 0 ? value > limit : value < limit)) {
            return false;
        }
        variable = value;
        hasOverflowed = __builtin_add_overflow(value, step, &value);
        return true;
    }

private:
    long long value;
    const long long limit;
    const long long step;
    bool hasOverflowed = false;
};

class FloatCounter {
public:
    FloatCounter(double start, double limit, double step) : value(start), limit(limit), step(step) {}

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

// Runs `pass` for as long as `advance` says that there is another. Only the pass is inside the loop, as far
// as a `break` in a called function is concerned.
template <typename Advance, typename Pass>
[[gnu::always_inline]] inline Flow repeat(ValueList& results, Advance advance, Pass pass) {
    const uint32_t earlierResults = results.size();
    while (advance()) {
        try {
            if (const Flow flow = pass(); flow != Flow::Normal) [[unlikely]] {
                return flow == Flow::Return ? Flow::Return : Flow::Normal;
            }
        } catch (const BreakSignal&) {
            results.resize(earlierResults); // it may have cut a `return` short
            break;
        }
    }
    return Flow::Normal;
}

// For a body with a scope of its own, in whose slots `advance` sets the loop variables.
template <typename Advance>
Flow runLoop(const ScopedBlock& loop, Environment* env, ValueList& results, Advance advance) {
    Environment reused(*env, loop.slotCount);
    const auto clearAndAdvance = [&] {
        clearEnvironmentSlots(&reused);
        return advance(reused.slots);
    };
    return repeat(results, clearAndAdvance, [&] { return executeBlock(loop, reused, results); });
}

} // namespace

Flow executeWhile(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& loop = as<WhileStmt>(statement);
    const auto holds = [&] { return evaluateCondition(*loop.condition, env); };
    if (loop.slotCount == 0) {
        return repeat(results, holds, [&] { return executeStatements(loop.body, env, results); });
    }
    return runLoop(loop, env, results, [&](ValueList&) { return holds(); });
}

Flow executeNumericFor(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& loop = as<NumericForStmt>(statement);
    const Number start = evaluateNumber(*loop.start, env);
    const Number limit = evaluateNumber(*loop.limit, env);
    const Number step = loop.step ? evaluateNumber(*loop.step, env) : 1LL;
    if (!start || !limit || !step) {
        failRuntime(loop.line, "numeric for loop expects numeric bounds");
    }
    if (isZero(step)) {
        failRuntime(loop.line, "numeric for step cannot be zero");
    }
    const auto countWith = [&](auto counter) {
        return runLoop(loop, env, results, [counter, slot = loop.variableSlot](ValueList& slots) mutable {
            return counter.next(slots[slot]);
        });
    };
    if (areIntegers(start, limit) && step.isInteger()) {
        return countWith(IntegerCounter(start.integer(), limit.integer(), step.integer()));
    }
    return countWith(FloatCounter(start.asFloat(), limit.asFloat(), step.asFloat()));
}

Flow executeGenericFor(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& loop = as<GenericForStmt>(statement);
    MultiValue values;
    evaluateExpressionList(loop.iterators, env, values);
    if (values.empty() || !values[0].isIterator()) {
        failRuntime(loop.line, "generic for loop expects an iterator");
    }
    IteratorState& iterator = *values[0].get<IteratorPtr>();
    Value unwanted;
    return runLoop(loop, env, results, [&](ValueList& slots) {
        const kv::vector<uint32_t>& variables = loop.variableSlots;
        for (size_t i = IteratorState::kValuesPerItem; i < variables.size(); ++i) {
            slots[variables[i]] = {};
        }
        return iterator.nextIteratorItem(slots[variables[0]],
                                         variables.size() > 1 ? slots[variables[1]] : unwanted);
    });
}

} // namespace korvel::lua
