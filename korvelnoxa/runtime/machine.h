// The stack machine. All the frames of one run lie on one stack of values, and a call's arguments become the
// callee's first locals where they lie, so a script call allocates nothing and uses none of the processor's
// stack. Native code that calls back into a script gets another machine, and so never moves this one's stack.
//
// Above the values in use the stack holds leftovers, but never a reference that keeps something alive.
#pragma once

#include "korvelnoxa/runtime/interpreter.h"

namespace korvel::ruby {

// Both count over all the machines of an interpreter.
constexpr size_t kMaxCallDepth = 20'000;
constexpr size_t kMaxStackValues = size_t{1} << 22;

class Machine {
public:
    // `outer` is the machine whose call is under way whenever this one runs.
    Machine(RubyVM::Impl& interpreter, const Machine* outer) : interpreter(interpreter), outer(outer) {}

    // A call of the builtin `error` ends the run with a failed result; any other error is thrown.
    RubyResult run(const kv::shared_ptr<Program>& program, CompiledFunction& function, ValueSpan args);

private:
    // A function may lose its last name while it runs, so some frame holds on to its program. Nearly every
    // call stays in the caller's program, and then the caller's hold is enough.
    struct Frame {
        CompiledFunction* function;
        const Step* call; // in the frame below
        RubyValue* locals;
        // Where the stack is counted from: the stack pointer less the plan's stackFloor, and so the start of
        // the locals while the stack pointer has not moved.
        RubyValue* stackBase;
        bool holdsProgram; // its program is the last of `heldPrograms`
    };

    // The beginning of a string whose remainder is being joined at this position of the stack.
    struct Head {
        size_t position;
        kv::string text;
    };

    static constexpr Step kStop = {StepKind::Stop};

    // Operands

    RubyValue*& base(Space space) { return bases[static_cast<size_t>(space)]; }

    // Where a step looks for its operands: each in its space, or all of them in the frame, for a step of a
    // function whose stack pointer never moves, where the stack is counted from the same base as the locals.
    // The second needs no look at a space to find an operand.
    enum class Reach : uint8_t { BySpace, InFrame };

    template <Reach reach = Reach::BySpace>
    RubyValue& at(const Operand& operand) {
        RubyValue* const start = reach == Reach::InFrame ? base(Space::Local) : base(operand.space);
        return *reinterpret_cast<RubyValue*>(reinterpret_cast<char*>(start) + operand.offset);
    }

    template <Reach reach = Reach::BySpace>
    RubyValue take(const Operand& operand) {
        return operand.isOnStack() ? RubyValue(std::move(at<reach>(operand))) : RubyValue(at<reach>(operand));
    }

    static void release(RubyValue& value) {
        if (value.kind() >= RubyValue::Kind::String) [[unlikely]] {
            value = RubyValue();
        }
    }

    static void release(RubyValue* first, const RubyValue* last) {
        for (; first != last; ++first) {
            release(*first);
        }
    }

    template <Reach reach = Reach::BySpace>
    void useUp(const Operand& operand) {
        if (operand.isOnStack()) {
            release(at<reach>(operand));
        }
    }

    // A result goes to its place. What was there needs releasing only if it may hold a reference, and that
    // is kept out of the way of the numbers and truths that most results replace.
    template <Reach reach = Reach::BySpace>
    void put(const Operand& operand, RubyValue&& value) {
        RubyValue& place = at<reach>(operand);
        if (place.kind() >= RubyValue::Kind::String) [[unlikely]] {
            replace(place, std::move(value));
            return;
        }
        new (&place) RubyValue(std::move(value));
    }
    static void replace(RubyValue& place, RubyValue value);

    template <Reach reach = Reach::BySpace>
    void finish(const Step& step, RubyValue result) {
        useUp<reach>(step.left);
        useUp<reach>(step.right);
        put<reach>(step.result, std::move(result));
    }

    size_t positionOf(const Operand& onStack) { return static_cast<size_t>(&at(onStack) - stack.data()); }

    Frame& topFrame() const { return frameTop[-1]; }
    size_t depth() const { return static_cast<size_t>(frameTop - frames.data()); }

    // Needed after anything that may have added a global.
    void locateGlobals() { base(Space::Global) = interpreter.globalValues.data(); }

    // machine.cpp: the loop, names and operators
    void execute(const kv::shared_ptr<Program>& entryProgram, CompiledFunction& function);
    void loadName(const Step& step);
    void storeGlobal(const Step& step, RubyValue value);
    void settle(const Step& step, Operand Step::*place, uint32_t slot);
    void defineFunction(const Step& step);
    const kv::string& nameOf(const Step& step) const;
    template <auto operation, Reach reach = Reach::BySpace>
    void calculate(const Step& step);
    template <Reach reach = Reach::BySpace>
    void add(const Step& step);
    template <auto operation, auto general, Reach reach = Reach::BySpace>
    void calculateWithInteger(const Step& step);
    template <Reach reach = Reach::BySpace>
    bool isOrderedAfterInteger(const Step& step, OpCode op);
    template <Reach reach = Reach::BySpace>
    bool isEqualAfterInteger(const Step& step);
    template <Reach reach = Reach::BySpace>
    bool isTruthy(const Operand& operand);
    int countTruthy(const Step& step);
    template <Reach reach = Reach::BySpace>
    bool isEqual(const Step& step);
    template <Reach reach = Reach::BySpace>
    bool isOrdered(const Step& step, OpCode op);
    template <Reach reach = Reach::BySpace>
    void index(const Step& step);
    template <Reach reach = Reach::BySpace>
    void indexTwice(const Step& step);
    void indexTwiceSlowly(const Step& step);
    void makeArray(const Step& step);
    static const Step* branch(const Step& step, bool condition);
    template <auto operation, auto general, Reach reach = Reach::BySpace>
    const Step* calculateAndTest(const Step& step);
    template <auto operation, auto general, Reach reach = Reach::BySpace>
    const Step* calculateWithIntegerAndTest(const Step& step);
    const Step* testResult(const Step& step, long long result);
    const Step* combine(const Step& step, bool truth);

    // machine_calls.cpp
    const Step* call(const Step& step);
    CompiledFunction* findFunctionHere(const RubyFunctionHandle* handle) const;
    const Step* callNative(const Step& step);
    bool callLibrary(const Step& step, const RubyFunctionHandle& handle);
    const Step* callElsewhere(const Step& step, kv::shared_ptr<Program> callee, CompiledFunction& function,
                              RubyValue* args);
    // `hold` is null where the callee runs in the caller's program, and else the program to hold on to.
    const Step* callOwn(const Step& step, const Program& callee, const kv::shared_ptr<Program>* hold,
                        CompiledFunction& function, RubyValue* args);
    bool hasFrameRoom(const Program& callee, CompiledFunction& function, const RubyValue* args);
    const Step* callOwnInstead(const Step& step, const kv::shared_ptr<Program>& callee,
                               CompiledFunction& function);
    const Step* callIndirectly(const Step& step, const RubyValue& callee, kv::span<RubyValue> args);
    bool callInPlace(const Step& step, const RubyFunctionHandle& native);
    bool setInPlace(const Step& step, const RubyFunctionHandle* native);
    bool measureInPlace(const Step& step, const RubyFunctionHandle* native);
    bool appendInPlace(const Step& step, const RubyFunctionHandle* native);
    // For a step planned for one of these three, whose callee is a global. While it holds the library's own
    // handle, as the interpreter keeps it, one comparison of pointers finds that out; should it hold
    // anything else by now, the general native call takes over.
    const RubyFunctionHandle* keptCallee(const Step& step, const RubyValue::FunctionPtr& kept) {
        const RubyValue& callee = at(step.left);
        return callee.isFunction() && callee.get<RubyValue::FunctionPtr>() == kept ? &*kept : nullptr;
    }
    bool setKept(const Step& step);
    bool measureKept(const Step& step);
    bool appendKept(const Step& step);
    const Step* orCallNative(const Step& step, bool doneInPlace) {
        return doneInPlace ? &step + 1 : callNativeInstead(step);
    }
    bool setWith(const Step& step, const RubyFunctionHandle* native);
    bool measureWith(const Step& step, const RubyFunctionHandle* native);
    bool appendWith(const Step& step, const RubyFunctionHandle* native);
    const Step* callNativeInstead(const Step& step);
    void tableSet(const Step& step, const Operand* operands);
    const kv::shared_ptr<Program>& runningProgram() const { return heldPrograms.back(); }
    const Step* enter(const Program& callee, const kv::shared_ptr<Program>* hold, CompiledFunction& function,
                      RubyValue* args, const Step& call);
    bool fitsNow(const StepPlan& plan, const RubyValue* args) const {
        return frameTop != frameLimit && static_cast<size_t>(stackEnd - args) >= plan.frameSize;
    }
    const Step* pushFrame(CompiledFunction& function, RubyValue* args, const Step& call, bool holdsProgram);
    RubyValue* makeFrameRoom(const Program& callee, RubyValue* args, size_t count, const Step& call);
    void addFrames();
    template <Reach reach = Reach::BySpace>
    const Step* leave(const Step& step);
    void switchProgram();

    // machine_join.cpp
    void join(const Step& step);
    bool isLastUseOfArray(const Step& step);
    void joinToString(const Step& step, const kv::string& left, const RubyValue& right);
    void finishOnHead(const Step& step, kv::string head);
    void finishByAppending(const Step& step, kv::string head, kv::string_view tail);

    // machine_stack.cpp: a run's beginning and end, and the room for it
    void pushStack(const Step& step);
    void popStack(const Step& step);
    RubyValue* makeRoom(RubyValue* first, size_t count, const Program& culprit, uint32_t line);
    void reset();

    RubyValue* bases[kSpaceCount] = {};
    const Program* program = nullptr; // of the top frame
    RubyVM::Impl& interpreter;
    const Machine* const outer;
    kv::vector<RubyValue> stack;
    RubyValue* stackEnd = nullptr; // of `stack`
    // Those up to `frameTop` are in use, and a call may fill those up to `frameLimit`: the end of the vector,
    // or the deepest frame allowed, whichever comes first. So one comparison tests both.
    kv::vector<Frame> frames;
    Frame* frameTop = nullptr;
    Frame* frameLimit = nullptr;
    kv::vector<kv::shared_ptr<Program>> heldPrograms;
    size_t callLimit = 0;
    size_t valueLimit = 0;
    kv::vector<RubyValue> arguments; // of the native function being called
    kv::vector<Head> heads;
    RubyResult outcome;
};

} // namespace korvel::ruby
