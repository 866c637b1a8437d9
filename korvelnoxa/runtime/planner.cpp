#include "korvelnoxa/runtime/planner.h"

#include "korvelnoxa/library/builtins.h"
#include "korvelnoxa/runtime/flow.h"
#include "korvelnoxa/runtime/interpreter.h"
#include "korvelnoxa/runtime/step_writer.h"

namespace korvel::ruby {
namespace {

constexpr const char* kStackUnderflow = "stack underflow";

struct OperatorStep {
    OpCode op;
    StepKind kind;
    size_t operandCount;
};

constexpr OperatorStep kOperatorSteps[] = {
    {OpCode::Add, StepKind::Add, 2},     {OpCode::Sub, StepKind::Sub, 2}, {OpCode::Mul, StepKind::Mul, 2},
    {OpCode::Div, StepKind::Div, 2},     {OpCode::Mod, StepKind::Mod, 2}, {OpCode::Neg, StepKind::Neg, 1},
    {OpCode::Not, StepKind::Not, 1},     {OpCode::Eq, StepKind::Eq, 2},   {OpCode::Ne, StepKind::Ne, 2},
    {OpCode::Lt, StepKind::Lt, 2},       {OpCode::Le, StepKind::Le, 2},   {OpCode::Gt, StepKind::Gt, 2},
    {OpCode::Ge, StepKind::Ge, 2},       {OpCode::And, StepKind::And, 2}, {OpCode::Or, StepKind::Or, 2},
    {OpCode::Index, StepKind::Index, 2},
};

const OperatorStep* findOperatorStep(OpCode op) {
    for (const OperatorStep& candidate : kOperatorSteps) {
        if (candidate.op == op) {
            return &candidate;
        }
    }
    return nullptr;
}

// The most instructions of a loop's test that its foot repeats in place of jumping back to it.
constexpr uint32_t kLongestRepeatedTest = 16;

bool mayRepeat(OpCode op) {
    return op == OpCode::LoadConst || op == OpCode::LoadName || op == OpCode::Call || findOperatorStep(op);
}

// A test whose result goes straight to a conditional jump, and the one step that does both.
struct FusedBranch {
    StepKind test;
    StepKind branch;
    bool jumpsWhen;
};

constexpr FusedBranch kFusedBranches[] = {
    {StepKind::Not, StepKind::Branch, true},   {StepKind::Eq, StepKind::BranchEq, false},
    {StepKind::Ne, StepKind::BranchEq, true},  {StepKind::Lt, StepKind::BranchLt, false},
    {StepKind::Le, StepKind::BranchLe, false}, {StepKind::Gt, StepKind::BranchGt, false},
    {StepKind::Ge, StepKind::BranchGe, false}, {StepKind::And, StepKind::BranchAnd, false},
    {StepKind::Or, StepKind::BranchOr, false},
};

// A step whose right operand is a constant integer, and the step that reads that integer from itself.
struct IntegerStep {
    StepKind general;
    StepKind withInteger;
};

constexpr IntegerStep kIntegerSteps[] = {
    {StepKind::Add, StepKind::AddInteger},           {StepKind::Sub, StepKind::SubInteger},
    {StepKind::Mul, StepKind::MulInteger},           {StepKind::Mod, StepKind::ModInteger},
    {StepKind::BranchEq, StepKind::BranchEqInteger}, {StepKind::BranchLt, StepKind::BranchLtInteger},
    {StepKind::BranchLe, StepKind::BranchLeInteger}, {StepKind::BranchGt, StepKind::BranchGtInteger},
    {StepKind::BranchGe, StepKind::BranchGeInteger},
};

// A step whose integer result the next step may compare, and the step that then makes the comparison too.
constexpr IntegerStep kTestingSteps[] = {
    {StepKind::AddInteger, StepKind::AddIntegerAndTest},
    {StepKind::SubInteger, StepKind::SubIntegerAndTest},
    {StepKind::ModInteger, StepKind::ModIntegerAndTest},
    {StepKind::Add, StepKind::AddAndTest},
    {StepKind::Sub, StepKind::SubAndTest},
};

// The comparisons that such a step makes, with the outcomes for which each of them holds.
struct TestOutcomes {
    StepKind test;
    uint32_t outcomes;
};

constexpr TestOutcomes kTestOutcomes[] = {
    {StepKind::BranchLt, kLess},
    {StepKind::BranchLe, kLess | kEqual},
    {StepKind::BranchGt, kGreater},
    {StepKind::BranchGe, kGreater | kEqual},
    {StepKind::BranchEq, kEqual},
    {StepKind::BranchLtInteger, kLess},
    {StepKind::BranchLeInteger, kLess | kEqual},
    {StepKind::BranchGtInteger, kGreater},
    {StepKind::BranchGeInteger, kGreater | kEqual},
    {StepKind::BranchEqInteger, kEqual},
};

// A comparison whose result the next step may combine with another truth, and the step that then makes
// the combination too, with what it keeps in `count`.
struct LogicStep {
    StepKind comparison;
    StepKind fused;
    uint32_t detail;
};

constexpr LogicStep kLogicSteps[] = {
    {StepKind::Eq, StepKind::EqualityAndLogic, 0},
    {StepKind::Ne, StepKind::EqualityAndLogic, 1},
    {StepKind::Lt, StepKind::OrderAndLogic, static_cast<uint32_t>(OpCode::Lt)},
    {StepKind::Le, StepKind::OrderAndLogic, static_cast<uint32_t>(OpCode::Le)},
    {StepKind::Gt, StepKind::OrderAndLogic, static_cast<uint32_t>(OpCode::Gt)},
    {StepKind::Ge, StepKind::OrderAndLogic, static_cast<uint32_t>(OpCode::Ge)},
};

// The operands that a step reads or sets, as a set.
enum OperandRole : uint8_t { kLeft = 1, kRight = 2, kResult = 4 };

// A step that may find its operands straight in the frame, those of them that it looks for, and the step
// that finds them there.
struct FrameStep {
    StepKind general;
    uint8_t roles;
    StepKind inFrame;
};

constexpr uint8_t kAllRoles = kLeft | kRight | kResult;

constexpr FrameStep kFrameSteps[] = {
    {StepKind::Add, kAllRoles, StepKind::AddInFrame},
    {StepKind::Sub, kAllRoles, StepKind::SubInFrame},
    {StepKind::Mul, kAllRoles, StepKind::MulInFrame},
    {StepKind::Index, kAllRoles, StepKind::IndexInFrame},
    {StepKind::IndexTwice, kAllRoles, StepKind::IndexTwiceInFrame},
    {StepKind::Return, kLeft, StepKind::ReturnInFrame},
    {StepKind::Branch, kLeft, StepKind::BranchInFrame},
    {StepKind::BranchLt, kLeft | kRight, StepKind::BranchLtInFrame},
    {StepKind::AddInteger, kLeft | kResult, StepKind::AddIntegerInFrame},
    {StepKind::SubInteger, kLeft | kResult, StepKind::SubIntegerInFrame},
    {StepKind::MulInteger, kLeft | kResult, StepKind::MulIntegerInFrame},
    {StepKind::ModInteger, kLeft | kResult, StepKind::ModIntegerInFrame},
    {StepKind::BranchEqInteger, kLeft, StepKind::BranchEqIntegerInFrame},
    {StepKind::BranchLtInteger, kLeft, StepKind::BranchLtIntegerInFrame},
    {StepKind::AddAndTest, kAllRoles, StepKind::AddAndTestInFrame},
};

bool liesInFrame(const Operand& operand) {
    return operand.space == Space::Local || operand.space == Space::Stack;
}

bool liesInFrame(const Step& step, uint8_t roles) {
    return (!(roles & kLeft) || liesInFrame(step.left)) && (!(roles & kRight) || liesInFrame(step.right)) &&
           (!(roles & kResult) || liesInFrame(step.result));
}

bool movesStackPointer(const Step& step) {
    return step.kind == StepKind::PushStack || step.kind == StepKind::PopStack;
}

bool isLogic(StepKind kind) {
    return kind == StepKind::And || kind == StepKind::Or || kind == StepKind::BranchAnd ||
           kind == StepKind::BranchOr;
}

uint32_t outcomesOf(StepKind test) {
    for (const TestOutcomes& candidate : kTestOutcomes) {
        if (candidate.test == test) {
            return candidate.outcomes;
        }
    }
    return 0;
}

class Planner {
public:
    Planner(RubyVM::Impl& interpreter, const Program& program, CompiledFunction& function)
        : interpreter(interpreter), program(program), function(function), plan(function.plan), flow(function),
          writer(plan) {}

    void planFunction() {
        plan.stackFloor = static_cast<uint32_t>(function.localCount() + 1);
        findLoopTests();
        for (const Instruction& instruction : function.instructions) {
            if (flow.isJumpedTo(current)) {
                writer.settle();
            }
            firstSteps.push_back(writer.stepCount());
            writer.setLine(instruction.line);
            planInstruction(instruction);
            ++current;
        }
        writer.settle();
        firstSteps.push_back(writer.stepCount());
        writer.emit({.kind = StepKind::Return, .left = plan.latest(), .count = plan.stackFloor});
        const size_t entry = planEntry();
        linkOperands();
        linkJumps();
        plan.frameSize = plan.stackFloor + plan.stackRoom;
        readIntegerConstants();
        findBuiltinCalls();
        fuseTests();
        fuseLogic();
        findFrameSteps();
        plan.entry = skipJump(&plan.steps[entry]);
        // The machine may run a sound expression as its tree as well, but only where a frame does not fit.
        if (function.fastKind == FastKind::None ||
            (function.fastKind == FastKind::Expression && function.fastLeavesSound)) {
            plan.directArity = static_cast<uint32_t>(function.params.size());
        }
    }

private:
    static constexpr uint32_t kNextStep = UINT32_MAX;

    struct PendingJump {
        size_t step;
        int32_t target; // an instruction
        bool jumpsWhen;
        uint32_t otherwise = kNextStep; // the instruction to go on at when not jumping, if not the next step
        size_t destination = 0;         // a step
    };

    // A loop's short test, and what planning it found out about its names, in order. Its foot plans it
    // again with the same findings, since by then more is known that holds only further on.
    struct LoopTest {
        uint32_t start;
        uint32_t end; // the conditional jump
        kv::vector<bool> findings = {};
    };

    void planInstruction(const Instruction& instruction) {
        switch (instruction.op) {
        case OpCode::LoadConst:
            return planLoadConst(instruction.a);
        case OpCode::LoadName:
            return planLoadName(getStringConstantPtr(program, instruction.a));
        case OpCode::StoreName:
            return planStoreName(getStringConstantPtr(program, instruction.a));
        case OpCode::DefineFunction:
            return planDefineFunction(getStringConstantPtr(program, instruction.a));
        case OpCode::Pop:
            return planPop();
        case OpCode::Jump:
            return planJump(instruction.a);
        case OpCode::JumpIfFalse:
            return planJumpIfFalse(instruction.a);
        case OpCode::Call:
            return planCall(instruction.a);
        case OpCode::Return:
            return writer.emit(
                {.kind = StepKind::Return, .left = writer.popLast(nullptr), .count = plan.stackFloor});
        case OpCode::MakeArray:
            return planMakeArray(instruction.a);
        default:
            return planOperator(instruction.op);
        }
    }

    void planFailure(const char* message) { writer.emit({.kind = StepKind::Fail, .message = message}); }

    // Constants and names

    void planLoadConst(int32_t constant) {
        if (!isIndexOf(constant, program.constants)) {
            return planFailure(kConstantOutOfRange);
        }
        writer.push(Operand::at(Space::Constant, constant));
    }

    // A null name is a bad constant, which the plain instruction reports when it runs.
    void planLoadName(const kv::string* name) {
        if (name && recall(hasValue(*name))) {
            return writer.push(placeOf(*name), !isLocal() && recall(isNativeGlobal(*name)));
        }
        if (isLocal()) {
            doubtfulLocals[*name] = placeOf(*name);
            return writer.produce({.kind = StepKind::LoadLocal, .left = placeOf(*name), .index = current});
        }
        writer.produce({.kind = StepKind::LoadName, .index = current});
    }

    void planStoreName(const kv::string* name) {
        const Operand value = writer.popLast("assignment requires a value");
        if (name && (isLocal() || hasValue(*name))) {
            writer.deliver(value, placeOf(*name));
        } else {
            writer.emit({.kind = StepKind::StoreName, .left = value, .index = current});
        }
        if (name) {
            noteAssignment(*name);
            writer.push(placeOf(*name));
        }
    }

    void planDefineFunction(const kv::string* name) {
        writer.readGlobals();
        writer.emit({.kind = StepKind::DefineFunction, .index = current});
        if (name && !function.localSlots.contains(*name)) {
            noteAssignment(*name);
        }
    }

    int localSlot() const { return function.instructionLocalSlots[current]; }
    bool isLocal() const { return localSlot() != kNoLocalSlot; }

    Operand placeOf(const kv::string& name) {
        if (isLocal()) {
            return Operand::at(Space::Local, localSlot());
        }
        const uint32_t slot = interpreter.ensureGlobalSlot(name);
        function.instructionGlobalSlots[current] = slot;
        return Operand::at(Space::Global, slot);
    }

    const RubyValue* findGlobal(const kv::string& name) const {
        return interpreter.getGlobalBySlot(interpreter.resolveGlobalSlot(name));
    }

    bool isNativeGlobal(const kv::string& name) const {
        const RubyValue* value = findGlobal(name);
        const RubyFunctionHandle* handle = value ? handleOf(*value) : nullptr;
        return handle && handle->native && !assignedUntil.contains(name);
    }

    // Whether the name is sure to have a value whenever the current instruction runs.
    bool hasValue(const kv::string& name) const {
        if (isLocal() ? isIndexOf(localSlot(), function.params) : findGlobal(name) != nullptr) {
            return true;
        }
        const size_t* horizon = assignedUntil.lookup(name);
        return horizon && current < *horizon;
    }

    void noteAssignment(const kv::string& name) {
        size_t& horizon = assignedUntil[name];
        horizon = std::max(horizon, flow.horizon(current));
    }

    // Values

    void planPop() {
        writer.require(1, kStackUnderflow);
        const Operand value = writer.pop();
        if (value.isOnStack() || flow.latestIsLive(current + 1)) {
            writer.deliver(value, plan.latest());
        }
    }

    void planOperator(OpCode op) {
        const OperatorStep* found = findOperatorStep(op);
        if (!found) {
            return; // an unknown op code is skipped
        }
        writer.require(found->operandCount, kStackUnderflow);
        if (op == OpCode::Add && writer.producerAt(1)) {
            writer.producerAt(1)->feedsAdd = true;
        }
        const Operand right = writer.pop();
        const Operand left = found->operandCount == 2 ? writer.pop() : right;
        const Step* inner = writer.producerOf(left);
        if (op == OpCode::Index && inner && inner->kind == StepKind::Index) {
            return planIndexTwice(right);
        }
        writer.produce(
            {.kind = found->kind, .latestIsDead = !flow.latestIsLive(current), .left = left, .right = right});
    }

    // An element of an element, as in a[i][j], is found without copying the inner array, which is then
    // shared and so costs two changes of its count.
    void planIndexTwice(Operand key) {
        Step twice = writer.withdraw();
        const uint32_t line = function.instructions[current].line;
        twice.kind = StepKind::IndexTwice;
        twice.count = line;
        twice.index = static_cast<uint32_t>(plan.listedOperands.size());
        plan.listedOperands.push_back(key);
        writer.setLine(twice.line);
        writer.produce(twice);
        writer.setLine(line);
    }

    void planMakeArray(int32_t count) {
        if (count < 0) {
            return planFailure("array element count is invalid");
        }
        const Operand first = writer.popRun(count, "array literal is missing values");
        writer.produce({.kind = StepKind::MakeArray, .right = first, .count = static_cast<uint32_t>(count)});
    }

    void planCall(int32_t argumentCount) {
        if (argumentCount < 0) {
            return planFailure("argument count is invalid");
        }
        Step call = {.kind = StepKind::Call, .count = static_cast<uint32_t>(argumentCount)};
        if (writer.holdsNative(call.count)) {
            call.kind = StepKind::CallNative;
            call.index = writer.popList(call.count);
            call.left = writer.pop();
        } else if (call.count < writer.height()) {
            call.right = writer.popRun(call.count, nullptr);
            call.left = writer.pop();
        } else {
            call.left = writer.popRun(call.count + 1, "call stack is incomplete");
            call.right = plan.onStack(1);
        }
        writer.readGlobals();
        writer.produce(call);
    }

    // Jumps

    void planJump(int32_t target) {
        writer.settle();
        if (static_cast<uint32_t>(target) == current + 1) {
            return;
        }
        LoopTest* test = std::cmp_less_equal(target, current) ? findLoopTest(target) : nullptr;
        if (test) {
            return repeatTest(*test);
        }
        writer.emit({.kind = StepKind::Jump});
        noteJump(target, true);
    }

    // The tests that a backward jump leads to, before any of them is planned. No two overlap, as nothing
    // jumps into one.
    void findLoopTests() {
        testAt.resize(function.instructions.size(), kNoTest);
        for (uint32_t index = 0; index < function.instructions.size(); ++index) {
            const Instruction& jump = function.instructions[index];
            if (jump.op != OpCode::Jump || jump.a < 0 || std::cmp_greater(jump.a, index) ||
                findLoopTest(jump.a)) {
                continue;
            }
            const auto start = static_cast<uint32_t>(jump.a);
            if (const uint32_t end = findShortTest(start); end != 0) {
                std::fill(&testAt[start], &testAt[end] + 1, static_cast<uint32_t>(loopTests.size()));
                loopTests.push_back({start, end});
            }
        }
    }

    LoopTest* findLoopTest(int32_t start) {
        LoopTest* test = testAround(static_cast<uint32_t>(start));
        return test && std::cmp_equal(test->start, start) ? test : nullptr;
    }

    // While the instruction being planned lies in a loop's test, the finding is noted the first time and
    // recalled the second.
    bool recall(bool finding) {
        if (replaying) {
            return replaying->findings[replayed++];
        }
        if (LoopTest* test = testAround(current)) {
            test->findings.push_back(finding);
        }
        return finding;
    }

    LoopTest* testAround(uint32_t index) {
        return index < testAt.size() && testAt[index] != kNoTest ? &loopTests[testAt[index]] : nullptr;
    }

    // The conditional jump that ends a short test from `start` on, which nothing else jumps into; else 0.
    uint32_t findShortTest(uint32_t start) const {
        const auto end = static_cast<uint32_t>(
            std::min<size_t>(function.instructions.size(), start + kLongestRepeatedTest));
        for (uint32_t index = start; index < end; ++index) {
            const Instruction& instruction = function.instructions[index];
            if (index > start && flow.isJumpedTo(index)) {
                return 0;
            }
            if (instruction.op == OpCode::JumpIfFalse) {
                return isJumpTarget(instruction.a, function) ? index : 0;
            }
            if (!mayRepeat(instruction.op)) {
                return 0;
            }
        }
        return 0;
    }

    // A loop's foot repeats its test in place of jumping back to it, which saves a step on every round.
    // Where the copy goes on, the original goes on too.
    void repeatTest(const LoopTest& test) {
        const uint32_t foot = current;
        const kv::ScopedValue<const LoopTest*> replay(replaying, &test);
        replayed = 0;
        for (current = test.start; current <= test.end; ++current) {
            writer.setLine(function.instructions[current].line);
            planInstruction(function.instructions[current]);
        }
        jumps.back().otherwise = test.end + 1;
        current = foot;
        writer.setLine(function.instructions[foot].line);
    }

    void planJumpIfFalse(int32_t target) {
        const Operand condition = writer.popLast(kStackUnderflow);
        Step* test = isJumpTarget(target, function) ? writer.producerOf(condition) : nullptr;
        for (const FusedBranch& fused : kFusedBranches) {
            if (test && test->kind == fused.test) {
                test->kind = fused.branch;
                return noteJump(target, fused.jumpsWhen);
            }
        }
        writer.emit({.kind = StepKind::Branch, .left = condition});
        noteJump(target, false);
    }

    void noteJump(int32_t target, bool jumpsWhen) {
        jumps.push_back({writer.stepCount() - 1, target, jumpsWhen});
    }

    // A frame is not wiped for a new call. These steps prepare just the places that may be read unwritten.
    size_t planEntry() {
        const size_t entry = writer.stepCount();
        for (const auto& [name, place] : doubtfulLocals) {
            writer.emit({.kind = StepKind::Unassign, .result = place});
        }
        if (flow.latestIsLive(0)) {
            writer.emit({.kind = StepKind::Clear, .result = plan.latest()});
        }
        writer.emit({.kind = StepKind::Jump});
        noteJump(0, true);
        return entry;
    }

    void linkOperands() {
        for (Step& step : plan.steps) {
            if (step.kind == StepKind::CallNative || step.kind == StepKind::IndexTwice) {
                step.operands = plan.listedOperands.data() + step.index;
            }
            if (step.kind == StepKind::CallNative) {
                step.argumentTraits = argumentTraitsOf(step);
            }
        }
    }

    static uint8_t argumentTraitsOf(const Step& call) {
        const kv::span<const Operand> operands(call.operands, call.count);
        const bool inPlace = call.count <= kMostArgumentsInPlace;
        const bool fromStack = std::any_of(operands.begin(), operands.end(),
                                           [](const Operand& operand) { return operand.isOnStack(); });
        return (inPlace ? kReadableInPlace : 0) | (fromStack ? kTakenFromStack : 0);
    }

    size_t destinationOf(const PendingJump& jump) {
        if (isJumpTarget(jump.target, function)) {
            return firstSteps[jump.target];
        }
        const Step& step = plan.steps[jump.step];
        writer.setLine(step.line);
        planFailure(step.kind == StepKind::Jump ? "jump target is out of range"
                                                : "conditional jump target is out of range");
        return writer.stepCount() - 1;
    }

    // Finding a destination may add a step and so move them all; only then can steps point at each other.
    void linkJumps() {
        for (PendingJump& jump : jumps) {
            jump.destination = destinationOf(jump);
        }
        for (const PendingJump& jump : jumps) {
            Step& step = plan.steps[jump.step];
            const Step* destination = &plan.steps[jump.destination];
            const Step* otherwise =
                jump.otherwise == kNextStep ? &step + 1 : &plan.steps[firstSteps[jump.otherwise]];
            step.onTrue = jump.jumpsWhen ? destination : otherwise;
            step.onFalse = jump.jumpsWhen ? otherwise : destination;
        }
        for (const PendingJump& jump : jumps) {
            shorten(plan.steps[jump.step]);
        }
    }

    // The jump at the foot of a loop becomes a copy of the test at its head.
    static void shorten(Step& step) {
        if (step.kind != StepKind::Jump) {
            step.onTrue = skipJump(step.onTrue);
            step.onFalse = skipJump(step.onFalse);
        } else if (step.onTrue->onTrue) {
            step = *step.onTrue;
        }
    }

    // A step keeps a constant integer on its right in itself. Its operand still names the constant, for
    // whenever the left operand turns out not to be an integer.
    void readIntegerConstants() {
        for (Step& step : plan.steps) {
            if (step.right.space != Space::Constant) {
                continue;
            }
            const RubyValue& constant = program.constants[step.right.offset / sizeof(RubyValue)];
            for (const IntegerStep& candidate : kIntegerSteps) {
                if (step.kind == candidate.general && constant.isInteger() &&
                    !(step.kind == StepKind::Mod && constant.asInteger() == 0)) {
                    step.kind = candidate.withInteger;
                    step.integer = constant.asInteger();
                }
            }
        }
    }

    // A native call of a global that holds one of the builtins that the machine carries out in place.
    void findBuiltinCalls() {
        for (Step& step : plan.steps) {
            if (step.kind == StepKind::CallNative && step.left.space == Space::Global) {
                step.kind = builtinCallOf(step);
            }
        }
    }

    // A step and the comparison of its result that follows it, as at the foot of a counting loop. The
    // comparison stays where it is, for whenever the result is not an integer, and for whatever jumps to it.
    void fuseTests() {
        for (size_t index = 0; index + 1 < plan.steps.size(); ++index) {
            Step& step = plan.steps[index];
            const Step& test = plan.steps[index + 1];
            const uint32_t outcomes = outcomesOf(test.kind);
            for (const IntegerStep& candidate : kTestingSteps) {
                if (step.kind == candidate.general && outcomes != 0 && test.left == step.result) {
                    step.kind = candidate.withInteger;
                    step.count = outcomes;
                    break;
                }
            }
        }
    }

    // A comparison and the `and` or `or` of its truth that follows it, as in a condition of several parts.
    void fuseLogic() {
        for (size_t index = 0; index + 1 < plan.steps.size(); ++index) {
            Step& step = plan.steps[index];
            const Step& logic = plan.steps[index + 1];
            if (!isLogic(logic.kind) || !step.result.isOnStack() || logic.right != step.result) {
                continue;
            }
            for (const LogicStep& candidate : kLogicSteps) {
                if (step.kind == candidate.comparison) {
                    step.kind = candidate.fused;
                    step.count = candidate.detail;
                    break;
                }
            }
        }
    }

    // Where the stack pointer never moves, the stack is counted from the start of the frame, as the locals
    // are, so a step whose operands lie there all finds them from that one place.
    void findFrameSteps() {
        if (std::any_of(plan.steps.begin(), plan.steps.end(), movesStackPointer)) {
            return;
        }
        for (Step& step : plan.steps) {
            for (const FrameStep& candidate : kFrameSteps) {
                if (step.kind == candidate.general && liesInFrame(step, candidate.roles)) {
                    step.kind = candidate.inFrame;
                    break;
                }
            }
        }
    }

    StepKind builtinCallOf(const Step& call) const {
        const RubyValue* callee = interpreter.getGlobalBySlot(call.left.offset / sizeof(RubyValue));
        const RubyFunctionHandle* handle = callee ? handleOf(*callee) : nullptr;
        if (!handle || !handle->native) {
            return StepKind::CallNative;
        }
        if (call.count == 3 && handle == interpreter.setBuiltin.get()) {
            return StepKind::CallTableSet;
        }
        if (call.count == 1 && handle == interpreter.lenBuiltin.get()) {
            return StepKind::CallLen;
        }
        return call.count == 2 && handle == interpreter.insertBuiltin.get() ? StepKind::CallInsert
                                                                            : StepKind::CallNative;
    }

    static const Step* skipJump(const Step* step) {
        return step->kind == StepKind::Jump ? step->onTrue : step;
    }

    RubyVM::Impl& interpreter;
    const Program& program;
    CompiledFunction& function;
    StepPlan& plan;
    const Flow flow;
    StepWriter writer;
    uint32_t current = 0;          // the instruction being planned
    kv::vector<size_t> firstSteps; // of each instruction
    kv::vector<PendingJump> jumps;
    kv::unordered_map<kv::string, size_t> assignedUntil;
    kv::unordered_map<kv::string, Operand> doubtfulLocals; // read where they may not be assigned yet
    static constexpr uint32_t kNoTest = UINT32_MAX;
    kv::vector<LoopTest> loopTests;
    kv::vector<uint32_t> testAt; // of each instruction, the loop test that it is part of
    const LoopTest* replaying = nullptr;
    size_t replayed = 0;
};

} // namespace

[[gnu::noinline]] void planSteps(RubyVM::Impl& interpreter, const Program& program,
                                 CompiledFunction& function) {
    Planner(interpreter, program, function).planFunction();
}

} // namespace korvel::ruby
