// Collects the steps of one function, and keeps a picture of the operand stack above the stack pointer.
// A constant or variable is pushed in the picture only; it is copied to its real place when something
// needs it there, or when the variable might change before it is used.
#pragma once

#include "korvelnoxa/runtime/steps.h"

namespace korvel::ruby {

class StepWriter {
public:
    explicit StepWriter(StepPlan& plan) : plan(plan) {}

    void setLine(uint32_t sourceLine) { line = sourceLine; }
    size_t stepCount() const { return plan.steps.size(); }

    void emit(Step step);
    // Emits a step that leaves its result on top of the stack.
    void produce(Step step);
    // The step that produced the value with `depth` others above it; null if it was only loaded.
    Step* producerAt(size_t depth);
    // The last step, if `value` is the stack value that it has produced.
    Step* producerOf(Operand value);
    // Takes back the last step, which produced a value that has since been popped, to be changed and produced
    // again.
    Step withdraw();
    // Gets a popped value to `place`, if possible by having it produced there in the first place.
    void deliver(Operand value, Operand place);

    void push(Operand value, bool isNative = false);
    Operand pop();
    // Whether the value with `depth` others above it was a native function when it was pushed.
    bool holdsNative(size_t depth) const;

    // Makes sure of `count` values to pop. If the stack turns out to lack them, `message` is the error;
    // without a message, a single missing value reads as nil.
    void require(size_t count, const char* message);
    // Pops `count` values that lie next to each other on the real stack, and gives the first.
    Operand popRun(size_t count, const char* message);
    // Pops `count` values, wherever they are, into the plan's list, and gives their index there.
    uint32_t popList(size_t count);
    // Pops the top value, as by `require`, after leaving all the others below the stack pointer.
    Operand popLast(const char* message);

    // Reads the globals in the picture now, because a call is about to have the chance to change them.
    void readGlobals();
    // Leaves every value below the stack pointer, as whatever follows a jump expects.
    void settle();

    size_t height() const { return values.size(); }

private:
    static constexpr uint32_t kNoStep = UINT32_MAX;

    struct Value {
        Operand place;
        bool isNative;
        uint32_t producer = kNoStep;
    };

    void copyToStack(size_t position);
    void lowerStackPointer(size_t count, const char* message);
    void truncate(size_t newHeight);

    StepPlan& plan;
    uint32_t line = 0;
    kv::vector<Value> values;
    size_t globalsRead = 0; // no value below this position still refers to a global
};

} // namespace korvel::ruby
