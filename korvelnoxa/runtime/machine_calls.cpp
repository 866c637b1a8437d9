// The machine's calls and returns. It enters a script function of its own interpreter and calls a native
// one by itself, and leaves every rarer case to `callValue`.
#include "korvelnoxa/library/builtins.h"
#include "korvelnoxa/runtime/indexing.h"
#include "korvelnoxa/runtime/machine.h"
#include "korvelnoxa/runtime/planner.h"

namespace korvel::ruby {
namespace {

using Builtin = RubyFunctionHandle::Builtin;

// A machine starts with room for this many frames, and doubles it as the calls go deeper.
constexpr size_t kFirstFrames = 16;

// The function behind a sound handle of a program that this interpreter has run; null for any other.
CompiledFunction* findOwnFunction(const RubyFunctionHandle* handle, const RubyVM::Impl& interpreter) {
    const bool found = handle && !handle->native && handle->program &&
                       handle->program->interpreterId == interpreter.id &&
                       isIndexOf(handle->functionIndex, handle->program->functions);
    return found ? &handle->program->functions[handle->functionIndex] : nullptr;
}

} // namespace

void Machine::switchProgram() {
    program = runningProgram().get();
    base(Space::Constant) = runningProgram()->constants.data();
}

const Step* Machine::enter(const Program& callee, const kv::shared_ptr<Program>* hold,
                           CompiledFunction& function, RubyValue* args, const Step& call) {
    const StepPlan& plan = function.plan;
    if (!plan.entry) [[unlikely]] {
        planSteps(interpreter, callee, function);
        locateGlobals();
    }
    if (!fitsNow(plan, args)) [[unlikely]] {
        args = makeFrameRoom(callee, args, plan.frameSize, call);
    }
    if (hold) [[unlikely]] {
        heldPrograms.push_back(*hold);
        switchProgram();
    }
    return pushFrame(function, args, call, hold != nullptr);
}

// The function is planned, and its frame fits.
const Step* Machine::pushFrame(CompiledFunction& function, RubyValue* args, const Step& call,
                               bool holdsProgram) {
    const StepPlan& plan = function.plan;
    const Frame& frame = *frameTop++ = {&function, &call, args, args, holdsProgram};
    base(Space::Local) = frame.locals;
    base(Space::Stack) = frame.stackBase;
    return plan.entry;
}

[[gnu::noinline]] RubyValue* Machine::makeFrameRoom(const Program& callee, RubyValue* args, size_t count,
                                                    const Step& call) {
    const Program& caller = depth() == 0 ? callee : *program;
    if (depth() == callLimit) {
        runtimeError(caller, call.line, kCallStackTooDeep);
    }
    if (frameTop == frameLimit) {
        addFrames();
    }
    return makeRoom(args, count, caller, call.line);
}

void Machine::addFrames() {
    const size_t inUse = depth();
    frames.resize(std::min(std::max(frames.size() * 2, kFirstFrames), callLimit));
    frameTop = frames.data() + inUse;
    frameLimit = frames.data() + frames.size();
}

// The result may be taken from the frame, which is about to be cleared anyway.
template <Machine::Reach reach>
const Step* Machine::leave(const Step& step) {
    RubyValue& left = at<reach>(step.left);
    const bool inFrame = reach == Reach::InFrame || step.left.space <= Space::Stack;
    RubyValue result = inFrame ? RubyValue(std::move(left)) : RubyValue(left);
    release(base(Space::Local), base(Space::Stack) + step.count);
    const Frame& frame = *--frameTop;
    const Step* call = frame.call;
    const bool heldProgram = frame.holdsProgram;
    if (heldProgram) [[unlikely]] {
        heldPrograms.pop_back();
    }
    if (depth() == 0) [[unlikely]] {
        outcome = {true, std::move(result), {}};
        return &kStop;
    }
    if (heldProgram) [[unlikely]] {
        switchProgram();
    }
    base(Space::Local) = topFrame().locals;
    base(Space::Stack) = topFrame().stackBase;
    put(call->result, std::move(result));
    return call + 1;
}

template const Step* Machine::leave<Machine::Reach::BySpace>(const Step& step);
template const Step* Machine::leave<Machine::Reach::InFrame>(const Step& step);

// Whatever the machine has no shorter way for. It may run scripts on another machine.
[[gnu::noinline]] const Step* Machine::callIndirectly(const Step& step, const RubyValue& callee,
                                                      kv::span<RubyValue> args) {
    const RubyFunctionHandle* handle = handleOf(callee);
    if (handle && handle->native && handle->builtin == Builtin::Error) {
        outcome = failedResult(raisedText(args).c_str());
        return &kStop;
    }
    RubyValue result = interpreter.callValue(runningProgram(), callee, args.data(), args.size(), step.line);
    release(args.begin(), args.end());
    locateGlobals();
    useUp(step.left);
    at(step.result) = std::move(result);
    return &step + 1;
}

// Nearly every call is of a function of the running program, which is this interpreter's own, and gets
// the arguments that it expects. Then a frame that fits is pushed without further ado.
const Step* Machine::call(const Step& step) {
    const RubyValue& callee = at(step.left);
    RubyValue* args = &at(step.right);
    const RubyFunctionHandle* handle = handleOf(callee);
    if (CompiledFunction* function = findFunctionHere(handle)) [[likely]] {
        useUp(step.left);
        if (step.count == function->plan.directArity && fitsNow(function->plan, args)) [[likely]] {
            return pushFrame(*function, args, step, false);
        }
        return callOwn(step, *program, nullptr, *function, args);
    }
    CompiledFunction* function = findOwnFunction(handle, interpreter);
    if (!function) {
        return callIndirectly(step, callee, {args, step.count});
    }
    return callElsewhere(step, handle->program, *function, args);
}

CompiledFunction* Machine::findFunctionHere(const RubyFunctionHandle* handle) const {
    const bool found = handle && !handle->native && handle->program.get() == program &&
                       isIndexOf(handle->functionIndex, program->functions);
    return found ? &handle->program->functions[handle->functionIndex] : nullptr;
}

// A function of another program of this interpreter. The copy of the program's handle outlives the callee.
[[gnu::noinline]] const Step* Machine::callElsewhere(const Step& step, kv::shared_ptr<Program> callee,
                                                     CompiledFunction& function, RubyValue* args) {
    useUp(step.left);
    return callOwn(step, *callee, &callee, function, args);
}

// Calls a script function of this interpreter with the `count` values at `args`, which it takes.
// A function that is one sound expression runs in a frame of its own as well, which costs less than
// evaluating its tree; only where a frame would be one too many, or find no room, does it run as the
// tree, which needs neither.
const Step* Machine::callOwn(const Step& step, const Program& callee, const kv::shared_ptr<Program>* hold,
                             CompiledFunction& function, RubyValue* args) {
    if (function.fastKind == FastKind::None ||
        (function.fastKind == FastKind::Expression && function.fastLeavesSound &&
         hasFrameRoom(callee, function, args))) {
        requireArity(callee, function, step.count);
        return enter(callee, hold, function, args, step);
    }
    RubyValue result =
        interpreter.executeFastFunction(hold ? *hold : runningProgram(), function, args, step.count);
    release(args, args + step.count);
    locateGlobals();
    at(step.result) = std::move(result);
    return &step + 1;
}

bool Machine::hasFrameRoom(const Program& callee, CompiledFunction& function, const RubyValue* args) {
    if (!function.plan.entry) [[unlikely]] {
        planSteps(interpreter, callee, function);
        locateGlobals();
    }
    const size_t frameSize = function.plan.frameSize;
    return depth() < callLimit && static_cast<size_t>(args - stack.data()) + frameSize <= valueLimit;
}

// The name held a native when this step was planned, and holds a script function now. Its arguments go
// above all that the caller's frame may use, and it is called as any other, with as deep a recursion.
[[gnu::noinline]] const Step* Machine::callOwnInstead(const Step& step, const kv::shared_ptr<Program>& callee,
                                                      CompiledFunction& function) {
    const size_t callerRoom = topFrame().function->plan.frameSize;
    RubyValue* args = makeRoom(base(Space::Stack), callerRoom + step.count, *program, step.line) + callerRoom;
    for (uint32_t i = 0; i < step.count; ++i) {
        args[i] = take(step.operands[i]);
    }
    return callOwn(step, *callee, callee.get() == program ? nullptr : &callee, function, args);
}

void Machine::tableSet(const Step& step, const Operand* operands) {
    const RubyValue& target = at(operands[0]);
    const RubyValue& key = at(operands[1]);
    RubyValue value = take(operands[2]);
    if (RubyValue* element = findArrayElement(target, key)) {
        *element = value;
    } else if (RubyValue* field = isField(target, key, operands[1].space)
                                      ? findMapField(target, key, step.fieldPosition)
                                      : findMapEntry(target, key)) {
        *field = value;
        useUp(operands[1]);
    } else {
        setElement(target, key, value);
        useUp(operands[1]);
    }
    useUp(operands[0]);
    put(step.result, std::move(value));
}

// The language has no syntax for storing, appending and measuring, so these three calls stand in its loops.
// The callee is used up first: its handle is the library's own, which the interpreter keeps in any case,
// or, for table_set, one that the rest of the call has no more need of.
bool Machine::callInPlace(const Step& step, const RubyFunctionHandle& native) {
    return setInPlace(step, &native) || measureInPlace(step, &native) || appendInPlace(step, &native);
}

bool Machine::setInPlace(const Step& step, const RubyFunctionHandle* native) {
    return step.count == 3 && setWith(step, native);
}

bool Machine::measureInPlace(const Step& step, const RubyFunctionHandle* native) {
    return step.count == 1 && native == interpreter.lenBuiltin.get() && measureWith(step, native);
}

bool Machine::appendInPlace(const Step& step, const RubyFunctionHandle* native) {
    return step.count == 2 && native == interpreter.insertBuiltin.get() && appendWith(step, native);
}

// The planner has seen to the count of the arguments.
bool Machine::setKept(const Step& step) {
    return setWith(step, keptCallee(step, interpreter.setBuiltin));
}

bool Machine::measureKept(const Step& step) {
    return measureWith(step, keptCallee(step, interpreter.lenBuiltin));
}

bool Machine::appendKept(const Step& step) {
    return appendWith(step, keptCallee(step, interpreter.insertBuiltin));
}

bool Machine::setWith(const Step& step, const RubyFunctionHandle* native) {
    if (!native || !native->native || native->builtin != Builtin::TableSet) {
        return false;
    }
    useUp(step.left);
    tableSet(step, step.operands);
    return true;
}

bool Machine::measureWith(const Step& step, const RubyFunctionHandle* native) {
    if (!native || !libraryBuiltinOf(*native)) {
        return false;
    }
    useUp(step.left);
    const long long length = lengthOf(at(step.operands[0]));
    useUp(step.operands[0]);
    put(step.result, length);
    return true;
}

// Only onto an array; anything else is the builtin's own to refuse.
bool Machine::appendWith(const Step& step, const RubyFunctionHandle* native) {
    const Operand* operands = step.operands;
    if (!native || !libraryBuiltinOf(*native) || !at(operands[0]).isArray()) {
        return false;
    }
    useUp(step.left);
    appendElement(sharedArray(at(operands[0])), take(operands[1]));
    useUp(operands[0]);
    put(step.result, RubyValue());
    return true;
}

// A builtin of the library reads its arguments where they lie, among the locals, the stack, the constants
// or the globals. None of them runs a script, so none can move or change a value while it reads it.
[[gnu::noinline]] bool Machine::callLibrary(const Step& step, const RubyFunctionHandle& handle) {
    const BuiltinDefinition* builtin = libraryBuiltinOf(handle);
    if (!builtin || !(step.argumentTraits & kReadableInPlace)) {
        return false;
    }
    const RubyValue* pointers[kMostArgumentsInPlace];
    for (uint32_t i = 0; i < step.count; ++i) {
        pointers[i] = &at(step.operands[i]);
    }
    RubyValue result = callBuiltin(*builtin, *interpreter.owner, {pointers, step.count});
    locateGlobals();
    if (step.argumentTraits & kTakenFromStack) {
        for (const Operand& operand : kv::span(step.operands, step.count)) {
            useUp(operand);
        }
    }
    useUp(step.left);
    put(step.result, std::move(result));
    return true;
}

// Kept out of the loop, which has the general call already.
[[gnu::noinline]] const Step* Machine::callNativeInstead(const Step& step) {
    return callNative(step);
}

const Step* Machine::callNative(const Step& step) {
    // The machine's own builtins change no variable, so for them the callee may stay where it is.
    const RubyFunctionHandle* handle = handleOf(at(step.left));
    const bool isNative = handle && handle->native;
    if (isNative && callInPlace(step, *handle)) {
        return &step + 1;
    }
    if (isNative && callLibrary(step, *handle)) {
        return &step + 1;
    }
    const RubyValue callee = take(step.left); // the call may overwrite the variable that holds it
    if (CompiledFunction* function = findOwnFunction(handle, interpreter)) {
        return callOwnInstead(step, handle->program, *function);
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

} // namespace korvel::ruby
