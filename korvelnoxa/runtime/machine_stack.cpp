// A machine's run from its beginning to its end, and the room that it needs.
#include "korvelnoxa/runtime/machine.h"

namespace korvel::ruby {
namespace {

constexpr size_t kSmallestStack = 16;

// An idle machine keeps a stack up to this size for its next run.
constexpr size_t kLargestIdleStack = 1024;

} // namespace

// The arguments are copied in as the first locals before `execute` starts. `reset` runs on every
// way out, after the result has been moved from `outcome`.
RubyResult Machine::run(const kv::shared_ptr<Program>& program, CompiledFunction& function, ValueSpan args) {
    const kv::ScopeExit end([this] { reset(); });
    // A nested machine gets only what its outer one has left: with a limit of 200 and 150 frames
    // in use outside, 50 remain.
    callLimit = outer ? outer->callLimit - outer->depth() : kMaxCallDepth;
    frameTop = frames.data();
    frameLimit = frames.data() + std::min(frames.size(), callLimit);
    valueLimit =
        outer ? outer->valueLimit - std::min(outer->valueLimit, outer->stack.size()) : kMaxStackValues;
    requireArity(*program, function, args.size());
    RubyValue* locals = makeRoom(stack.data(), args.size() + 1, *program, kNoLine);
    std::copy(args.begin(), args.end(), locals);
    locateGlobals();
    execute(program, function);
    return std::exchange(outcome, {});
}

[[gnu::noinline]] void Machine::pushStack(const Step& step) {
    Frame& frame = topFrame();
    // This goes before `makeRoom`, which rebases the pointers stored in the frames if the stack
    // moves.
    frame.stackBase += step.count;
    base(Space::Stack) = frame.stackBase;
    makeRoom(frame.stackBase, frame.function->plan.frameSize, *program, step.line);
}

[[gnu::noinline]] void Machine::popStack(const Step& step) {
    Frame& frame = topFrame();
    const auto depth = static_cast<size_t>(frame.stackBase - frame.locals);
    // A pop of 3 at depth 2 would put the base below the locals, so it raises the step's message
    // or, without one, clears the floor slot and leaves the base alone.
    if (depth >= step.count) {
        frame.stackBase -= step.count;
        base(Space::Stack) = frame.stackBase;
    } else if (step.message) {
        runtimeError(*program, step.line, step.message);
    } else {
        frame.stackBase[frame.function->plan.stackFloor] = RubyValue();
    }
}

// Makes sure of `count` values from `first` on, and gives the place where `first` then is.
[[gnu::noinline]] RubyValue* Machine::makeRoom(RubyValue* first, size_t count, const Program& culprit,
                                               uint32_t line) {
    // Kept as an index, since `first` dangles once the stack is replaced. Callers must go on with
    // the returned pointer.
    const auto start = static_cast<size_t>(first - stack.data());
    if (start + count <= stack.size()) {
        return first;
    }
    if (start + count > valueLimit) {
        runtimeError(culprit, line, kCallStackTooDeep);
    }
    // Doubling keeps repeated growth cheap: 16 values that must hold 20 become 32. The cap cannot
    // cut below the need, which was checked above.
    kv::vector<RubyValue> larger(
        std::min(std::max({start + count, stack.size() * 2, kSmallestStack}), valueLimit));
    std::move(stack.begin(), stack.end(), larger.begin());
    // The offsets are taken from the old storage, so this precedes the replacement of `stack`.
    for (Frame& frame : kv::span(frames.data(), depth())) {
        frame.locals = larger.data() + (frame.locals - stack.data());
        frame.stackBase = larger.data() + (frame.stackBase - stack.data());
    }
    stack = std::move(larger);
    stackEnd = stack.end();
    if (depth() > 0) {
        base(Space::Local) = topFrame().locals;
        base(Space::Stack) = topFrame().stackBase;
    }
    return stack.data() + start;
}

void Machine::reset() {
    if (stack.size() > kLargestIdleStack) {
        stack = kv::vector<RubyValue>();
        stackEnd = stack.end();
        frames = kv::vector<Frame>();
    } else if (depth() > 0) {
        release(stack.begin(), stack.end());
    }
    frameTop = frames.data();
    frameLimit = frameTop;
    heldPrograms.clear();
    arguments.clear();
    heads.clear();
}

} // namespace korvel::ruby
