// The three loops. They differ only in how they advance; what a pass runs in, and how it may end, is written
// once.
#include "korvellua/runtime/execute.h"
#include "korvellua/runtime/iterator.h"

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

} // namespace

// `advance` says whether there is another pass, and sets the loop variables among the slots it is given.
template <typename Advance>
[[gnu::noinline]] Flow LuaVM::Impl::runLoop(const ScopedBlock& loop, Environment* env, ValueList& results,
                                            Advance advance) {
    const uint32_t earlierResults = results.size();
    Environment reused(loop.slotCount, env);
    Flow flow = Flow::Normal;
    while (flow == Flow::Normal && advance(reused.slots)) {
        try {
            flow = executeBlock(loop, reused, results);
        } catch (const BreakSignal&) {
            results.truncate(earlierResults); // it may have cut a `return` short
            flow = Flow::Break;
        }
        clearEnvironmentSlots(&reused);
    }
    return flow == Flow::Return ? Flow::Return : Flow::Normal;
}

[[gnu::noinline]] Flow LuaVM::Impl::executeWhile(const WhileStmt& loop, Environment* env,
                                                 ValueList& results) {
    requireStack(loop.line);
    return runLoop(loop, env, results,
                   [&, env](ValueList&) { return evaluateCondition(*loop.condition, env); });
}

[[gnu::noinline]] Flow LuaVM::Impl::executeNumericFor(const NumericForStmt& loop, Environment* env,
                                                      ValueList& results) {
    requireStack(loop.line);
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

[[gnu::noinline]] Flow LuaVM::Impl::executeGenericFor(const GenericForStmt& loop, Environment* env,
                                                      ValueList& results) {
    requireStack(loop.line);
    MultiValue values;
    evaluateExpressionList(loop.iterators, env, values);
    if (values.empty() || !values[0].isIterator()) {
        failRuntime(loop.line, "generic for loop expects an iterator");
    }
    IteratorState& iterator = *values[0].get<IteratorPtr>();
    Value unwanted;
    return runLoop(loop, env, results, [&](ValueList& slots) {
        const kv::vector<uint32_t>& variables = loop.variableSlots;
        return iterator.nextIteratorItem(slots[variables[0]],
                                         variables.size() > 1 ? slots[variables[1]] : unwanted);
    });
}

} // namespace korvel::lua
