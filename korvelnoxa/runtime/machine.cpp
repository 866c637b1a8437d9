// The machine's loop and its simple steps. Everything that the loop calls, in whichever file, is flattened
// into it, which nearly halves the time of a script; `noinline` on the larger functions is where that stops.
#include "korvelnoxa/runtime/machine.h"

#include "korvelnoxa/runtime/indexing.h"
#include "korvelnoxa/runtime/operators.h"

namespace korvel::ruby {
namespace {

// An array value without an array, which no script can make.
RubyValue unassigned() {
    // Assigning an `ArrayPtr` directly, not an `Array`, gives a value whose kind is array and
    // whose pointer is null. That pair is the mark `isAssigned` looks for.
    RubyValue mark;
    mark.value = RubyValue::ArrayPtr();
    return mark;
}

// Any value that is not an array passes on its kind alone, and an array passes if its pointer is
// set. So a local that holds an ordinary empty array counts as assigned and still hides a global
// of the same name.
bool isAssigned(const RubyValue& local) {
    return !local.isArray() || local.get<RubyValue::ArrayPtr>();
}

// The range is tested first, because the test of the kind already reads the element. The result
// refers into `program.constants`, so it is good only while the program is held.
const kv::string& requireStringConstant(const Program& program, int index, uint32_t line) {
    if (!isIndexOf(index, program.constants)) {
        runtimeError(program, line, kConstantOutOfRange);
    }
    if (!program.constants[index].isString()) {
        runtimeError(program, line, "constant is not a string");
    }
    return program.constants[index].asString();
}

} // namespace

// Names

const kv::string& Machine::nameOf(const Step& step) const {
    // `step.index` is the number of the instruction behind the step, counted in the running
    // function, and the operand `a` of that instruction is the number of the constant with the
    // name. The step must therefore belong to the top frame.
    return requireStringConstant(*program, topFrame().function->instructions[step.index].a, step.line);
}

// Looks for an assigned local first, then for the global at the slot remembered for this
// instruction, and last for the global by its name, which raises an error if it is undefined.
[[gnu::noinline]] void Machine::loadName(const Step& step) {
    CompiledFunction& function = *topFrame().function;
    const int localSlot = function.instructionLocalSlots[step.index];
    if (localSlot != kNoLocalSlot && isAssigned(base(Space::Local)[localSlot])) {
        at(step.result) = base(Space::Local)[localSlot];
        return;
    }
    // A reference, not a copy: `requireGlobal` writes the slot it finds through it into the
    // function's own table, so the next pass of the same instruction finds the value without the
    // name.
    uint32_t& slot = function.instructionGlobalSlots[step.index];
    const RubyValue* cached = interpreter.getGlobalBySlot(slot);
    at(step.result) = cached ? *cached : interpreter.requireGlobal(nameOf(step), slot, *program, step.line);
    // A `LoadLocal` step that ends up here is not settled. Its local may have been assigned by the
    // time the step runs again, and a plain copy from the global would then read the wrong
    // variable.
    if (step.kind == StepKind::LoadName) {
        settle(step, &Step::left, slot);
    }
}

// The name is looked up at most once for each instruction; after that the slot in the function's
// table serves. The value is set before the step is settled, since a settled step relies on the
// global being defined.
[[gnu::noinline]] void Machine::storeGlobal(const Step& step, RubyValue value) {
    uint32_t& slot = topFrame().function->instructionGlobalSlots[step.index];
    if (slot == kNoGlobalSlot) {
        slot = interpreter.ensureGlobalSlot(nameOf(step));
        // A new slot may make the vector of globals grow and move its elements. Without a fresh
        // base, each later operand in the global space would reach into the old memory.
        locateGlobals();
    }
    interpreter.setGlobalSlotValue(slot, std::move(value));
    // A `DefineFunction` step also stores through here but must keep its kind: it has to make a
    // new function value each time it runs, which a copy could not do.
    if (step.kind == StepKind::StoreName) {
        settle(step, &Step::result, slot);
    }
}

// A global that has a value keeps one for good. So once a step of the running function has read or set
// one by its name, the step becomes a copy from or to the global's place.
void Machine::settle(const Step& step, Operand Step::*place, uint32_t slot) {
    // The loop sees steps as const, so the change is made through the function's own vector. A
    // step that does not lie in that vector is left as it is and goes on working by name.
    kv::vector<Step>& steps = topFrame().function->plan.steps;
    if (&step < steps.begin() || &step >= steps.end()) {
        return;
    }
    Step& settled = steps[static_cast<size_t>(&step - steps.begin())];
    // `place` is the operand that stood for the name: `left` for a load, `result` for a store. The
    // other operand already says where the value goes to or comes from, so with the new kind the
    // step is a complete copy.
    settled.*place = Operand::at(Space::Global, slot);
    settled.kind = StepKind::Copy;
}

[[gnu::noinline]] void Machine::defineFunction(const Step& step) {
    const int functionIndex = topFrame().function->instructions[step.index].b;
    // The handle is given the shared pointer from `runningProgram()`, not the bare `program`,
    // which could not share ownership. One name serves both the handle and the global it is stored
    // in.
    storeGlobal(step, makeFunctionValue(makeScriptFunction(nameOf(step), functionIndex, runningProgram())));
}

// The new value is a parameter of its own, so it has left its old place before the content of
// `place` is let go, even if that content was what held it.
[[gnu::noinline]] void Machine::replace(RubyValue& place, RubyValue value) {
    place = std::move(value);
}

// Operators

// Only numbers get through, so there is nothing to use up.
template <auto operation, Machine::Reach reach>
void Machine::calculate(const Step& step) {
    // The operation has returned before `put` writes, so the result may share its place with
    // either operand.
    put<reach>(step.result, operation(at<reach>(step.left), at<reach>(step.right), *program, step.line));
}

template <Machine::Reach reach>
void Machine::add(const Step& step) {
    const RubyValue& left = at<reach>(step.left);
    const RubyValue& right = at<reach>(step.right);
    if (bothNumeric(left, right)) {
        // Two numbers hold no reference, so nothing is used up on this way. Any other pair goes to
        // `join`, which finds its operands by space whatever the reach.
        put<reach>(step.result, addNumbers(left, right));
    } else {
        join(step);
    }
}

// Only the left operand may be other than an integer, and then the general step takes over.
template <auto operation, auto general, Machine::Reach reach>
void Machine::calculateWithInteger(const Step& step) {
    const RubyValue& left = at<reach>(step.left);
    if (left.isInteger()) [[likely]] {
        // The constant is read from the step itself, with no look at the right operand. For `x +
        // 1` with x = 41 this adds 41 and 1 and puts 42; with x = 2.5 the general step adds the
        // constant as its right operand.
        put<reach>(step.result, operation(left.asInteger(), step.integer));
    } else {
        (this->*general)(step);
    }
}

// Where the left operand is not an integer, the general step takes over, which finds the constant.
template <Machine::Reach reach>
bool Machine::isOrderedAfterInteger(const Step& step, OpCode op) {
    const RubyValue& left = at<reach>(step.left);
    return left.isInteger() ? inOrder(left.asInteger(), step.integer, op) : isOrdered(step, op);
}

template <Machine::Reach reach>
bool Machine::isEqualAfterInteger(const Step& step) {
    const RubyValue& left = at<reach>(step.left);
    return left.isInteger() ? left.asInteger() == step.integer : isEqual(step);
}

template <Machine::Reach reach>
bool Machine::isTruthy(const Operand& operand) {
    // The truth is read before the operand is used up, as using up empties a stack place that
    // holds a string or anything of a later kind.
    const bool truth = at<reach>(operand).isTruthy();
    useUp<reach>(operand);
    return truth;
}

int Machine::countTruthy(const Step& step) {
    // A sum and not `&&` or `||`, which could skip the second call and leave its operand on the
    // stack with a reference still alive. One truthy operand of two gives 1, which is not 2, so
    // `And` fails, but is above 0, so `Or` holds.
    return isTruthy(step.left) + isTruthy(step.right);
}

template <Machine::Reach reach>
bool Machine::isEqual(const Step& step) {
    const RubyValue& left = at<reach>(step.left);
    const RubyValue& right = at<reach>(step.right);
    // Integers return at once, with nothing to release. Other pairs are compared first and used up
    // after, since the comparison still reads them.
    if (bothIntegers(left, right)) {
        return left.asInteger() == right.asInteger();
    }
    const bool equal = valuesEqual(left, right);
    useUp<reach>(step.left);
    useUp<reach>(step.right);
    return equal;
}

template <Machine::Reach reach>
bool Machine::isOrdered(const Step& step, OpCode op) {
    const RubyValue& left = at<reach>(step.left);
    const RubyValue& right = at<reach>(step.right);
    if (bothNumeric(left, right)) {
        return numbersInOrder(left, right, op);
    }
    const int order = compareStrings(left, right, *program, step.line);
    useUp<reach>(step.left);
    useUp<reach>(step.right);
    // The outcome of the string comparison is itself compared with 0, so one helper serves all
    // four operators: an outcome of -1 under `Le` asks whether -1 <= 0 and gives true.
    return inOrder(order, 0, op);
}

template <Machine::Reach reach>
void Machine::index(const Step& step) {
    const RubyValue& container = at<reach>(step.left);
    const RubyValue& key = at<reach>(step.right);
    if (const RubyValue* found = findArrayElement(container, key)) {
        // The element is copied out before the container is used up. A temporary array on the
        // stack may be the last holder of its elements, and `found` would then point at freed
        // memory.
        RubyValue element = *found;
        useUp<reach>(step.left);
        put<reach>(step.result, std::move(element));
    } else if (isField(container, key, step.right.space)) {
        const RubyValue* field = findMapField(container, key, step.fieldPosition);
        // The conditional makes a value of its own, so the field outlives the map that `finish`
        // may release. A field that is not there gives an empty `RubyValue` and no error; the
        // string keys below are treated the same way.
        finish<reach>(step, field ? *field : RubyValue());
    } else if (container.isMap() && key.isString()) {
        const RubyValue* found = findMapEntry(container, key);
        finish<reach>(step, found ? *found : RubyValue());
    } else {
        // Whatever the quicker ways did not settle comes here, with the program and line for an
        // error message.
        finish<reach>(step, getElement(container, key, *program, step.line));
    }
}

template <Machine::Reach reach>
void Machine::indexTwice(const Step& step) {
    // For `a[i][j]` the inner array is only pointed at, not copied, which saves taking and
    // dropping a reference. That holds because `a` is not used up until the final element has been
    // copied.
    if (const RubyValue* inner = findArrayElement(at<reach>(step.left), at<reach>(step.right))) {
        if (const RubyValue* found = findArrayElement(*inner, at(step.operands[0]))) {
            RubyValue element = *found;
            useUp<reach>(step.left);
            put<reach>(step.result, std::move(element));
            return;
        }
    }
    // Nothing has been written or used up when either lookup fails, so the slow way can start
    // again from the first indexing.
    indexTwiceSlowly(step);
}

// What the two indexings do one after the other, with the inner element held here in between.
[[gnu::noinline]] void Machine::indexTwiceSlowly(const Step& step) {
    const RubyValue* found = findArrayElement(at(step.left), at(step.right));
    // `inner` is a copy that keeps its own hold on the array or map, so the outer container can be
    // used up before the second indexing.
    RubyValue inner = found ? *found : getElement(at(step.left), at(step.right), *program, step.line);
    useUp(step.left);
    useUp(step.right);
    const Operand& key = step.operands[0];
    found = findArrayElement(inner, at(key));
    // In this kind of step `count` is no count but the line of the second indexing, so an error
    // there is reported at its own line and not at that of the first.
    RubyValue element = found ? *found : getElement(inner, at(key), *program, step.count);
    useUp(key);
    put(step.result, std::move(element));
}

[[gnu::noinline]] void Machine::makeArray(const Step& step) {
    RubyValue::Array elements;
    elements.reserve(step.count);
    // The elements lie side by side from the right operand on: with a count of 3 they are taken
    // from that place and the two after it. Moving them out leaves no reference behind on the
    // stack, and a count of 0 gives an empty array.
    for (RubyValue& element : kv::span(&at(step.right), step.count)) {
        elements.push_back(std::move(element));
    }
    // Written last, as the result may go to the place the first element came from.
    at(step.result) = std::move(elements);
}

const Step* Machine::branch(const Step& step, bool condition) {
    return condition ? step.onTrue : step.onFalse;
}

// The two steps that end in a comparison of the result, where both operands are integers; else the general
// step, after which the comparison runs as a step of its own.
template <auto operation, auto general, Machine::Reach reach>
const Step* Machine::calculateAndTest(const Step& step) {
    const RubyValue& left = at<reach>(step.left);
    const RubyValue& right = at<reach>(step.right);
    if (bothIntegers(left, right)) [[likely]] {
        const long long result = operation(left.asInteger(), right.asInteger());
        // The result must be in its place before the test: `testResult` may hand over to the
        // comparison step, which reads it from there, and later steps may need it too.
        put<reach>(step.result, result);
        return testResult(step, result);
    }
    (this->*general)(step);
    // The comparison still stands as the next step, so after the general step the loop simply runs
    // it.
    return &step + 1;
}

template <auto operation, auto general, Machine::Reach reach>
const Step* Machine::calculateWithIntegerAndTest(const Step& step) {
    const RubyValue& left = at<reach>(step.left);
    if (left.isInteger()) [[likely]] {
        const long long result = operation(left.asInteger(), step.integer);
        put<reach>(step.result, result);
        return testResult(step, result);
    }
    (this->*general)(step);
    // As in `calculateAndTest`, the step after this one must be the comparison.
    return &step + 1;
}

// The comparison that the next step makes, of the integer that this step has just left as its result.
// Any other right operand is left to that step.
const Step* Machine::testResult(const Step& step, long long result) {
    // The comparison is not run, but its right operand and its two targets are used, so it must
    // directly follow the step that calculates.
    const Step& test = (&step)[1];
    const RubyValue& right = at(test.right);
    if (!right.isInteger()) [[unlikely]] {
        return &test;
    }
    // The outcome is found by branches, which are foreseen in a loop, where the test nearly always comes out
    // the same.
    const long long other = right.asInteger();
    // The bits in `count` name the outcomes for which the comparison holds. For `<=` these are
    // `kLess` and `kEqual`: a result of 3 against 5 finds `kLess` set and takes `onTrue`, while 7
    // against 5 finds no `kGreater` and takes `onFalse`.
    if (result < other) {
        return branch(test, (step.count & kLess) != 0);
    }
    if (result > other) {
        return branch(test, (step.count & kGreater) != 0);
    }
    return branch(test, (step.count & kEqual) != 0);
}

// The combination that the next step makes of another value's truth and this step's comparison, whose
// result it would have read.
const Step* Machine::combine(const Step& step, bool truth) {
    const Step& logic = (&step)[1];
    // Read before the switch and whatever `truth` is, so that the operand is used up even where
    // the comparison alone decides the outcome.
    const bool other = isTruthy(logic.left);
    switch (logic.kind) {
    case StepKind::And:
        put(logic.result, other && truth);
        // The logic step has been done here, so the loop goes on after it, two steps past the
        // comparison.
        return &logic + 1;
    case StepKind::Or:
        put(logic.result, other || truth);
        return &logic + 1;
    case StepKind::BranchAnd:
        return branch(logic, other && truth);
    // This is `BranchOr`; the planned step after the comparison must be one of these four kinds,
    // as any other would be taken for it.
    default:
        return branch(logic, other || truth);
    }
}

// The loop

// Each piece of the loop that only a jump reaches, as the switch reaches every step, starts a line of 64
// bytes of its own; no padding is ever run. An emulator finds the translation of an indirect jump's target
// through a small table indexed by low bits of its address, where steps that lie closer together would
// share slots and evict each other on every pass, so that the speed of the image under emulation would
// hang on where its code happened to fall. Only GCC has the option.
#if __has_cpp_attribute(gnu::optimize)
#define KORVEL_STEPS_APART gnu::optimize("align-jumps=64")
#else
#define KORVEL_STEPS_APART
#endif

[[gnu::flatten, KORVEL_STEPS_APART]] void Machine::execute(const kv::shared_ptr<Program>& entryProgram,
                                                           CompiledFunction& function) {
    // The run's arguments must already lie at the bottom of the stack, where they become the first
    // locals. `kStop` stands in for the call step of the first frame, which no script step called.
    for (const Step* next = enter(*entryProgram, &entryProgram, function, stack.data(), kStop);;) {
        const Step& step = *next;
        switch (step.kind) {
        case StepKind::Copy:
            // `take` moves the value out of a stack place but copies it from anywhere else, so a
            // local or global keeps its value.
            put(step.result, take(step.left));
            break;
        case StepKind::Clear:
            at(step.result) = RubyValue();
            break;
        case StepKind::Unassign:
            // From here until it is assigned, a `LoadLocal` of this place falls back to a global
            // of the same name.
            at(step.result) = unassigned();
            break;
        case StepKind::LoadName:
            loadName(step);
            break;
        case StepKind::LoadLocal:
            if (isAssigned(at(step.left))) {
                // The explicit `RubyValue` makes a copy; `put` moves from what it is given, and
                // the local must keep its value.
                put(step.result, RubyValue(at(step.left)));
            } else {
                loadName(step);
            }
            break;
        case StepKind::StoreName:
            storeGlobal(step, take(step.left));
            break;
        case StepKind::DefineFunction:
            defineFunction(step);
            break;
        case StepKind::Add:
            add(step);
            break;
        case StepKind::Sub:
            calculate<subtractValues>(step);
            break;
        case StepKind::Mul:
            calculate<multiplyValues>(step);
            break;
        case StepKind::Div:
            calculate<divideValues>(step);
            break;
        case StepKind::Mod:
            calculate<moduloValues>(step);
            break;
        case StepKind::Neg:
            put(step.result, negateValue(at(step.left), *program, step.line));
            break;
        case StepKind::Not:
            put(step.result, !isTruthy(step.left));
            break;
        case StepKind::Eq:
            put(step.result, isEqual(step));
            break;
        case StepKind::Ne:
            put(step.result, !isEqual(step));
            break;
        case StepKind::Lt:
            put(step.result, isOrdered(step, OpCode::Lt));
            break;
        case StepKind::Le:
            put(step.result, isOrdered(step, OpCode::Le));
            break;
        case StepKind::Gt:
            put(step.result, isOrdered(step, OpCode::Gt));
            break;
        case StepKind::Ge:
            put(step.result, isOrdered(step, OpCode::Ge));
            break;
        case StepKind::And:
            put(step.result, countTruthy(step) == 2);
            break;
        case StepKind::Or:
            put(step.result, countTruthy(step) > 0);
            break;
        case StepKind::Index:
            index(step);
            break;
        case StepKind::IndexTwice:
            indexTwice(step);
            break;
        case StepKind::MakeArray:
            makeArray(step);
            break;
        case StepKind::Call:
            // `next` may now be the first step of another function. This case and the others that
            // choose their own successor use `continue`, since `break` would overwrite it with the
            // step that follows.
            next = call(step);
            continue;
        case StepKind::CallNative:
            next = callNative(step);
            continue;
        case StepKind::CallTableSet:
            // `setKept` tells whether it did the work. If not, the general native call runs in its
            // place, so the call is made one way or the other, not both.
            next = orCallNative(step, setKept(step));
            continue;
        case StepKind::CallLen:
            next = orCallNative(step, measureKept(step));
            continue;
        case StepKind::CallInsert:
            next = orCallNative(step, appendKept(step));
            continue;
        case StepKind::Return:
            next = leave(step);
            continue;
        case StepKind::Jump:
            next = step.onTrue;
            continue;
        case StepKind::Branch:
            next = branch(step, isTruthy(step.left));
            continue;
        case StepKind::BranchEq:
            next = branch(step, isEqual(step));
            continue;
        case StepKind::BranchLt:
            next = branch(step, isOrdered(step, OpCode::Lt));
            continue;
        case StepKind::BranchLe:
            next = branch(step, isOrdered(step, OpCode::Le));
            continue;
        case StepKind::BranchGt:
            next = branch(step, isOrdered(step, OpCode::Gt));
            continue;
        case StepKind::BranchGe:
            next = branch(step, isOrdered(step, OpCode::Ge));
            continue;
        case StepKind::BranchAnd:
            next = branch(step, countTruthy(step) == 2);
            continue;
        case StepKind::BranchOr:
            next = branch(step, countTruthy(step) > 0);
            continue;
        case StepKind::AddInteger:
            calculateWithInteger<kv::wrappingAdd<long long>, &Machine::add<>>(step);
            break;
        case StepKind::SubInteger:
            calculateWithInteger<kv::wrappingSubtract<long long>, &Machine::calculate<subtractValues>>(step);
            break;
        case StepKind::MulInteger:
            calculateWithInteger<kv::wrappingMultiply<long long>, &Machine::calculate<multiplyValues>>(step);
            break;
        case StepKind::ModInteger:
            calculateWithInteger<kv::wrappingRemainder<long long>, &Machine::calculate<moduloValues>>(step);
            break;
        case StepKind::BranchEqInteger:
            next = branch(step, isEqualAfterInteger(step));
            continue;
        case StepKind::BranchLtInteger:
            next = branch(step, isOrderedAfterInteger(step, OpCode::Lt));
            continue;
        case StepKind::BranchLeInteger:
            next = branch(step, isOrderedAfterInteger(step, OpCode::Le));
            continue;
        case StepKind::BranchGtInteger:
            next = branch(step, isOrderedAfterInteger(step, OpCode::Gt));
            continue;
        case StepKind::BranchGeInteger:
            next = branch(step, isOrderedAfterInteger(step, OpCode::Ge));
            continue;
        case StepKind::AddIntegerAndTest:
            next = calculateWithIntegerAndTest<kv::wrappingAdd<long long>, &Machine::add<>>(step);
            continue;
        case StepKind::SubIntegerAndTest:
            next = calculateWithIntegerAndTest<kv::wrappingSubtract<long long>,
                                               &Machine::calculate<subtractValues>>(step);
            continue;
        case StepKind::ModIntegerAndTest:
            next = calculateWithIntegerAndTest<kv::wrappingRemainder<long long>,
                                               &Machine::calculate<moduloValues>>(step);
            continue;
        case StepKind::AddAndTest:
            next = calculateAndTest<kv::wrappingAdd<long long>, &Machine::add<>>(step);
            continue;
        case StepKind::SubAndTest:
            next =
                calculateAndTest<kv::wrappingSubtract<long long>, &Machine::calculate<subtractValues>>(step);
            continue;
        case StepKind::EqualityAndLogic:
            // A `count` other than 0 turns the test into "not equal": for two equal values true is
            // compared with true, which gives false.
            next = combine(step, isEqual(step) != (step.count != 0));
            continue;
        case StepKind::OrderAndLogic:
            // Here `count` holds the operator itself. Its meaning depends on the kind of step, so
            // it must not be read without knowing the kind.
            next = combine(step, isOrdered(step, static_cast<OpCode>(step.count)));
            continue;
        case StepKind::AddInFrame:
            // In this reach the operand's space is not looked at and its offset is counted from
            // the locals. A step with an operand in the global space would read an unrelated value
            // here, so it must keep the plain kind.
            add<Reach::InFrame>(step);
            break;
        case StepKind::SubInFrame:
            calculate<subtractValues, Reach::InFrame>(step);
            break;
        case StepKind::MulInFrame:
            calculate<multiplyValues, Reach::InFrame>(step);
            break;
        case StepKind::IndexInFrame:
            index<Reach::InFrame>(step);
            break;
        case StepKind::IndexTwiceInFrame:
            indexTwice<Reach::InFrame>(step);
            break;
        case StepKind::ReturnInFrame:
            next = leave<Reach::InFrame>(step);
            continue;
        case StepKind::BranchInFrame:
            next = branch(step, isTruthy<Reach::InFrame>(step.left));
            continue;
        case StepKind::BranchLtInFrame:
            next = branch(step, isOrdered<Reach::InFrame>(step, OpCode::Lt));
            continue;
        case StepKind::AddIntegerInFrame:
            // Only the way for integers uses the short reach. The general step is still the one by
            // space, so it finds the constant on the right wherever that lies.
            calculateWithInteger<kv::wrappingAdd<long long>, &Machine::add<>, Reach::InFrame>(step);
            break;
        case StepKind::SubIntegerInFrame:
            calculateWithInteger<kv::wrappingSubtract<long long>, &Machine::calculate<subtractValues>,
                                 Reach::InFrame>(step);
            break;
        case StepKind::MulIntegerInFrame:
            calculateWithInteger<kv::wrappingMultiply<long long>, &Machine::calculate<multiplyValues>,
                                 Reach::InFrame>(step);
            break;
        case StepKind::ModIntegerInFrame:
            calculateWithInteger<kv::wrappingRemainder<long long>, &Machine::calculate<moduloValues>,
                                 Reach::InFrame>(step);
            break;
        case StepKind::BranchEqIntegerInFrame:
            next = branch(step, isEqualAfterInteger<Reach::InFrame>(step));
            continue;
        case StepKind::BranchLtIntegerInFrame:
            next = branch(step, isOrderedAfterInteger<Reach::InFrame>(step, OpCode::Lt));
            continue;
        case StepKind::AddAndTestInFrame:
            // The two operands and the result are reached in the frame, but `testResult` looks up
            // the comparison's right operand by its space, so that one may lie elsewhere.
            next = calculateAndTest<kv::wrappingAdd<long long>, &Machine::add<>, Reach::InFrame>(step);
            continue;
        case StepKind::PushStack:
            pushStack(step);
            break;
        case StepKind::PopStack:
            popStack(step);
            break;
        case StepKind::Fail:
            // There is no `break` because `runtimeError` does not return.
            runtimeError(*program, step.line, step.message);
        case StepKind::Stop:
            // The one way out of the loop other than an exception.
            return;
        default:
            // The compiler may leave out any check for other kinds, so a new `StepKind` that
            // reaches a plan without a case above is undefined behaviour, not an error message.
            __builtin_unreachable();
        }
        // Reached only by the cases that end in `break`: they run straight on to the neighbouring
        // step, so a plan must not end with one of them.
        next = &step + 1;
    }
}

} // namespace korvel::ruby
