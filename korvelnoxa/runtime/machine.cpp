// The machine's loop and its steps. Everything that the loop calls is flattened into it, which nearly halves
// the time of a script; `noinline`, here and on the larger functions that steps call, is where that stops.
#include "korvelnoxa/runtime/machine.h"

#include "korvelnoxa/runtime/indexing.h"
#include "korvelnoxa/runtime/operators.h"
#include "korvelnoxa/runtime/planner.h"

namespace korvel::ruby {
namespace {

using Builtin = RubyFunctionHandle::Builtin;

// An array value without an array, which no script can make.
RubyValue unassigned() {
    RubyValue mark;
    mark.value = RubyValue::ArrayPtr();
    return mark;
}

bool isAssigned(const RubyValue& local) {
    return !local.isArray() || local.get<RubyValue::ArrayPtr>();
}

const kv::string& requireStringConstant(const Program& program, int index, uint32_t line) {
    if (!isIndexOf(index, program.constants)) {
        runtimeError(program, line, kConstantOutOfRange);
    }
    if (!program.constants[index].isString()) {
        runtimeError(program, line, "constant is not a string");
    }
    return program.constants[index].asString();
}

// The function behind a sound handle of a program that this interpreter has run; null for any other.
inline CompiledFunction* findOwnFunction(const RubyFunctionHandle* handle, const RubyVM::Impl& interpreter) {
    const bool found = handle && !handle->native && handle->program &&
                       handle->program->interpreterId == interpreter.id &&
                       isIndexOf(handle->functionIndex, handle->program->functions);
    return found ? &handle->program->functions[handle->functionIndex] : nullptr;
}

} // namespace

// Names

const kv::string& Machine::nameOf(const Step& step) const {
    return requireStringConstant(*program, frames.back().function->instructions[step.index].a, step.line);
}

[[gnu::noinline]] void Machine::loadName(const Step& step) {
    CompiledFunction& function = *frames.back().function;
    const int localSlot = function.instructionLocalSlots[step.index];
    if (localSlot != kNoLocalSlot && isAssigned(base(Space::Local)[localSlot])) {
        at(step.result) = base(Space::Local)[localSlot];
        return;
    }
    uint32_t& slot = function.instructionGlobalSlots[step.index];
    const RubyValue* cached = interpreter.getGlobalBySlot(slot);
    at(step.result) = cached ? *cached : interpreter.requireGlobal(nameOf(step), slot, *program, step.line);
}

[[gnu::noinline]] void Machine::storeGlobal(const Step& step, RubyValue value) {
    uint32_t& slot = frames.back().function->instructionGlobalSlots[step.index];
    if (slot == kNoGlobalSlot) {
        slot = interpreter.ensureGlobalSlot(nameOf(step));
        locateGlobals();
    }
    interpreter.setGlobalSlotValue(slot, std::move(value));
}

[[gnu::noinline]] void Machine::defineFunction(const Step& step) {
    const Frame& frame = frames.back();
    const int functionIndex = frame.function->instructions[step.index].b;
    storeGlobal(step, makeFunctionValue(makeScriptFunction(nameOf(step), functionIndex, frame.program)));
}

// Operators

// Only numbers get through, so there is nothing to use up.
template <auto operation>
inline void Machine::calculate(const Step& step) {
    at(step.result) = operation(at(step.left), at(step.right), *program, step.line);
}

inline void Machine::add(const Step& step) {
    const RubyValue& left = at(step.left);
    const RubyValue& right = at(step.right);
    if (bothNumeric(left, right)) {
        at(step.result) = addNumbers(left, right);
    } else {
        join(step);
    }
}

inline bool Machine::isTruthy(const Operand& operand) {
    const bool truth = at(operand).isTruthy();
    useUp(operand);
    return truth;
}

inline int Machine::countTruthy(const Step& step) {
    return isTruthy(step.left) + isTruthy(step.right);
}

inline bool Machine::isEqual(const Step& step) {
    const RubyValue& left = at(step.left);
    const RubyValue& right = at(step.right);
    if (bothIntegers(left, right)) {
        return left.asInteger() == right.asInteger();
    }
    const bool equal = valuesEqual(left, right);
    useUp(step.left);
    useUp(step.right);
    return equal;
}

inline bool Machine::isOrdered(const Step& step, OpCode op) {
    const RubyValue& left = at(step.left);
    const RubyValue& right = at(step.right);
    if (bothNumeric(left, right)) {
        return numbersInOrder(left, right, op);
    }
    const int order = compareStrings(left, right, *program, step.line);
    useUp(step.left);
    useUp(step.right);
    return inOrder(order, 0, op);
}

inline void Machine::index(const Step& step) {
    const RubyValue& container = at(step.left);
    const RubyValue& key = at(step.right);
    if (const RubyValue* found = findArrayElement(container, key)) {
        RubyValue element = *found;
        useUp(step.left);
        at(step.result) = std::move(element);
    } else {
        finish(step, getElement(container, key, *program, step.line));
    }
}

[[gnu::noinline]] void Machine::makeArray(const Step& step) {
    RubyValue::Array elements;
    elements.reserve(step.count);
    for (RubyValue& element : kv::span(&at(step.right), step.count)) {
        elements.push_back(std::move(element));
    }
    at(step.result) = std::move(elements);
}

inline const Step* Machine::branch(const Step& step, bool condition) {
    return condition ? step.onTrue : step.onFalse;
}

// Calls

inline void Machine::resume(const Frame& frame) {
    program = &*frame.program;
    base(Space::Local) = frame.locals;
    base(Space::Stack) = frame.stackPointer;
    base(Space::Constant) = frame.program->constants.data();
}

inline const Step* Machine::enter(kv::shared_ptr<Program> callee, CompiledFunction& function, RubyValue* args,
                                  const Step& call) {
    const StepPlan& plan = function.plan;
    if (!plan.entry) [[unlikely]] {
        planSteps(interpreter, *callee, function);
        locateGlobals();
    }
    const Program& caller = frames.empty() ? *callee : *program;
    if (frames.size() == callLimit) {
        runtimeError(caller, call.line, kCallStackTooDeep);
    }
    const size_t frameSize = plan.stackFloor + plan.stackRoom;
    if (frameSize > static_cast<size_t>(stack.end() - args)) [[unlikely]] {
        args = makeRoom(args, frameSize, caller, call.line);
    }
    resume(frames.emplace_back(Frame{std::move(callee), &function, &call, args, args + plan.stackFloor}));
    return plan.entry;
}

inline const Step* Machine::leave(const Step& step) {
    RubyValue result = take(step.left);
    release(base(Space::Local), base(Space::Stack));
    const Step* call = frames.back().call;
    frames.pop_back();
    if (frames.empty()) {
        outcome = {true, std::move(result), {}};
        return &kStop;
    }
    resume(frames.back());
    at(call->result) = std::move(result);
    return call + 1;
}

// Whatever the machine has no shorter way for. It may run scripts on another machine.
[[gnu::noinline]] const Step* Machine::callIndirectly(const Step& step, const RubyValue& callee,
                                                      kv::span<RubyValue> args) {
    const RubyFunctionHandle* handle = handleOf(callee);
    if (handle && handle->native && handle->builtin == Builtin::Error) {
        outcome = failedResult(raisedText(args).c_str());
        return &kStop;
    }
    RubyValue result =
        interpreter.callValue(frames.back().program, callee, args.data(), args.size(), step.line);
    release(args.begin(), args.end());
    locateGlobals();
    useUp(step.left);
    at(step.result) = std::move(result);
    return &step + 1;
}

inline const Step* Machine::call(const Step& step) {
    const RubyValue& callee = at(step.left);
    RubyValue* args = &at(step.right);
    const RubyFunctionHandle* handle = handleOf(callee);
    CompiledFunction* function = findOwnFunction(handle, interpreter);
    if (!function) {
        return callIndirectly(step, callee, {args, step.count});
    }
    kv::shared_ptr<Program> calleeProgram = handle->program;
    useUp(step.left);
    if (function->fastKind == FastKind::None) {
        requireArity(*calleeProgram, *function, step.count);
        return enter(std::move(calleeProgram), *function, args, step);
    }
    RubyValue result = interpreter.executeFastFunction(calleeProgram, *function, args, step.count);
    release(args, args + step.count);
    locateGlobals();
    at(step.result) = std::move(result);
    return &step + 1;
}

inline void Machine::tableSet(const Step& step, const Operand* operands) {
    const RubyValue& target = at(operands[0]);
    const RubyValue& key = at(operands[1]);
    RubyValue value = take(operands[2]);
    if (RubyValue* element = findArrayElement(target, key)) {
        *element = value;
    } else {
        setElement(target, key, value);
        useUp(operands[1]);
    }
    useUp(operands[0]);
    at(step.result) = std::move(value);
}

// The language has no syntax for storing, appending and measuring, so these three calls stand in its loops.
inline bool Machine::callInPlace(const Step& step, const RubyFunctionHandle& native) {
    const Operand* operands = step.operands;
    if (step.count == 3 && native.builtin == Builtin::TableSet) {
        tableSet(step, operands);
    } else if (step.count == 1 && &native == interpreter.lenBuiltin.get()) {
        const long long length = lengthOf(at(operands[0]));
        useUp(operands[0]);
        at(step.result) = length;
    } else if (step.count == 2 && &native == interpreter.insertBuiltin.get() && at(operands[0]).isArray()) {
        appendElement(sharedArray(at(operands[0])), take(operands[1]));
        useUp(operands[0]);
        at(step.result) = RubyValue();
    } else {
        return false;
    }
    return true;
}

inline const Step* Machine::callNative(const Step& step) {
    const RubyValue callee = take(step.left); // the call may overwrite the variable that holds it
    const RubyFunctionHandle* handle = handleOf(callee);
    const bool isNative = handle && handle->native;
    if (isNative && callInPlace(step, *handle)) {
        return &step + 1;
    }
    for (const Operand& operand : kv::span(step.operands, step.count)) {
        arguments.push_back(take(operand));
    }
    const Step* next = &step + 1;
    if (isNative && handle->builtin == Builtin::None) {
        RubyValue result = handle->nativeFunction(*interpreter.owner, arguments);
        locateGlobals();
        at(step.result) = std::move(result);
    } else {
        next = callIndirectly(step, callee, arguments);
    }
    arguments.clear();
    return next;
}

[[gnu::flatten]] void Machine::execute(const kv::shared_ptr<Program>& entryProgram,
                                       CompiledFunction& function) {
    for (const Step* next = enter(entryProgram, function, stack.data(), kStop);;) {
        const Step& step = *next++;
        switch (step.kind) {
        case StepKind::Copy:
            at(step.result) = take(step.left);
            break;
        case StepKind::Clear:
            at(step.result) = RubyValue();
            break;
        case StepKind::Unassign:
            at(step.result) = unassigned();
            break;
        case StepKind::LoadName:
            loadName(step);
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
            at(step.result) = negateValue(at(step.left), *program, step.line);
            break;
        case StepKind::Not:
            at(step.result) = !isTruthy(step.left);
            break;
        case StepKind::Eq:
            at(step.result) = isEqual(step);
            break;
        case StepKind::Ne:
            at(step.result) = !isEqual(step);
            break;
        case StepKind::Lt:
            at(step.result) = isOrdered(step, OpCode::Lt);
            break;
        case StepKind::Le:
            at(step.result) = isOrdered(step, OpCode::Le);
            break;
        case StepKind::Gt:
            at(step.result) = isOrdered(step, OpCode::Gt);
            break;
        case StepKind::Ge:
            at(step.result) = isOrdered(step, OpCode::Ge);
            break;
        case StepKind::And:
            at(step.result) = countTruthy(step) == 2;
            break;
        case StepKind::Or:
            at(step.result) = countTruthy(step) > 0;
            break;
        case StepKind::Index:
            index(step);
            break;
        case StepKind::MakeArray:
            makeArray(step);
            break;
        case StepKind::Call:
            next = call(step);
            break;
        case StepKind::CallNative:
            next = callNative(step);
            break;
        case StepKind::Return:
            next = leave(step);
            break;
        case StepKind::Jump:
            next = step.onTrue;
            break;
        case StepKind::Branch:
            next = branch(step, isTruthy(step.left));
            break;
        case StepKind::BranchEq:
            next = branch(step, isEqual(step));
            break;
        case StepKind::BranchLt:
            next = branch(step, isOrdered(step, OpCode::Lt));
            break;
        case StepKind::BranchLe:
            next = branch(step, isOrdered(step, OpCode::Le));
            break;
        case StepKind::BranchGt:
            next = branch(step, isOrdered(step, OpCode::Gt));
            break;
        case StepKind::BranchGe:
            next = branch(step, isOrdered(step, OpCode::Ge));
            break;
        case StepKind::BranchAnd:
            next = branch(step, countTruthy(step) == 2);
            break;
        case StepKind::BranchOr:
            next = branch(step, countTruthy(step) > 0);
            break;
        case StepKind::PushStack:
            pushStack(step);
            break;
        case StepKind::PopStack:
            popStack(step);
            break;
        case StepKind::Fail:
            runtimeError(*program, step.line, step.message);
        case StepKind::Stop:
            return;
        default:
            __builtin_unreachable();
        }
    }
}

} // namespace korvel::ruby
