// One turn of a coroutine: it goes on until it has executed one statement. Conditions, the heads of loops and
// the ends of blocks are not statements; a function declaration and `break` are.
#include "korvelscript/runtime/call_guards.h"
#include "korvelscript/runtime/coroutine.h"

namespace {

using CoroutineFrame = KorvelScript::CoroutineFrame;
using Kind = CoroutineFrameKind;

// Runs one turn by stepping the innermost frame until a statement has run or no frame is left.
// Whatever must last between turns is in the coroutine's state; a Turn holds only references to it
// and the flag that ends the turn. A block frame hands out its lines, and pushes a further frame
// for a nested block or loop; a loop frame decides on a pass and pushes a block for its body. When
// a block ends, the frame below it goes on in the same turn.
class Turn {
public:
    Turn(KorvelScript& interpreter, KorvelScript::CoroutineState& coroutine)
        : script(interpreter), state(coroutine), frames(state.frames), lines(state.callable->bodyLines) {}

    // True when the coroutine has finished.
    bool run() {
        // exchange returns the old value, so the scope, the call and the outermost block are set
        // up in the first turn alone.
        if (!std::exchange(state.started, true)) {
            script.scopes.openFrame(state.callable->parameters, state.arguments);
            enterCall(script, *state.callable, state.arguments);
            pushCoroutineBlockFrame(lines.begin, lines.end);
        }
        while (!statementRan && !frames.empty()) {
            resume(frames.back());
        }
        // The turn that runs the last statement usually leaves its block in place. A body of one
        // plain statement runs it in turn one, which returns false; turn two finds the block at
        // its end, pops it and returns true.
        return frames.empty();
    }

private:
    // Pushing a frame may move the others, so it is the last thing that each of these does.
    void resume(CoroutineFrame& frame) {
        switch (frame.kind) {
        case Kind::Block:
            return resumeBlock(frame);
        case Kind::While:
            return passOrLeave(frame, conditionAt(frame.headerLine, kAfterWhileCondition));
        case Kind::Repeat:
            // The first pass is made untested. Later tests come after the body's block has been
            // popped, and so after its scope has closed.
            return passOrLeave(frame, !frame.started || !conditionAt(frame.headerLine, kAfterUntilCondition));
        case Kind::NumericFor:
            return passOrLeave(frame, bindCounter(frame));
        case Kind::GenericFor:
            return passOrLeave(frame, bindItem(frame));
        }
    }

    void resumeBlock(CoroutineFrame& block) {
        if (block.position >= block.end) {
            popCoroutineBlockFrame();
            return;
        }
        // Moved on before the line is handled, as handling it may push a frame and leave block
        // dangling.
        const size_t index = block.position++;
        if (lines[index].kind == ParsedLineKind::Empty) {
            return;
        }
        const Statement& line = fetch(index);
        switch (line.kind) {
        case ParsedLineKind::If:
            return enterIf(block, index);
        case ParsedLineKind::While:
            return enterLoop(block, Kind::While, index);
        case ParsedLineKind::Repeat:
            return enterLoop(block, Kind::Repeat, index);
        case ParsedLineKind::For:
            return enterLoop(block, line.forKind == ForKind::Numeric ? Kind::NumericFor : Kind::GenericFor,
                             index);
        case ParsedLineKind::Return:
            // No return value is evaluated. Dropping all frames makes run return true, and the
            // scopes left open go with the state.
            return frames.clear();
        default:
            if (!isClosingLine(line.kind)) {
                runStatement(block, index);
            }
        }
    }

    void runStatement(CoroutineFrame& block, size_t index) {
        // Set first, so that break and function declarations use up the turn as well.
        statementRan = true;
        if (lines[index].kind == ParsedLineKind::Break) {
            leaveInnermostLoop();
        } else if (isFunctionDeclaration(lines[index].kind)) {
            // Moves the block past the function's body, whose lines must not run as the
            // coroutine's own.
            block.position = declareInterpretedFunction(script, lines, index) + 1;
        } else {
            Variable unused;
            executeSimpleStatement(script, lines[index], unused);
        }
    }

    void enterIf(CoroutineFrame& block, size_t branch) {
        block.position = lines.findMatchingEnd(branch + 1) + 1;
        for (bool isBranch = true; isBranch;) {
            const size_t next = lines.findMatchingElseOrEnd(branch + 1, isBranch);
            if (lines[branch].kind == ParsedLineKind::Else || conditionAt(branch, kAfterIfCondition)) {
                pushCoroutineBlockFrame(branch + 1, next);
                return;
            }
            branch = next;
        }
    }

    void enterLoop(CoroutineFrame& block, Kind kind, size_t opener) {
        const size_t closer = lines.findMatchingEnd(opener + 1);
        // Set before the push, which may move block. An opener on 2 and a closer on 6 give
        // position 7 and a body of 3 up to 6.
        block.position = closer + 1;
        frames.push_back({.kind = kind,
                          .headerLine = kind == Kind::Repeat ? closer : opener,
                          .bodyBegin = opener + 1,
                          .bodyEnd = closer});
    }

    void passOrLeave(CoroutineFrame& loop, bool passes) {
        // The callers have read started by now to tell a first pass from a later one, and after
        // the push loop may dangle.
        loop.started = true;
        if (passes) {
            pushCoroutineBlockFrame(loop.bodyBegin, loop.bodyEnd);
        } else {
            popCoroutineLoopFrame();
        }
    }

    // These two set the loop's variables for its next pass, and say whether there is one.
    bool bindCounter(CoroutineFrame& loop) {
        if (loop.started) {
            loop.counter.advance();
        } else {
            // No soft error reaches as far as a coroutine's own lines.
            loop.counter = *evaluateNumericForHead(script, fetch(loop.headerLine), Clauses::Compiled);
            // Opened after the head has been evaluated, so the head does not see the new scope. A
            // loop with no passes opens it too, as popCoroutineLoopFrame closes it regardless.
            script.scopes.openFrame();
        }
        script.scopes.declareInFrame(*loop.counter.variable).setInt(loop.counter.value());
        return loop.counter.inRange();
    }

    bool bindItem(CoroutineFrame& loop) {
        if (!loop.started) {
            gatherItems(loop, fetch(loop.headerLine));
            script.scopes.openFrame();
        }
        // gatherItems adds one value per name for each pass, so the index meets the size exactly.
        // Two names and three passes make six items: the first name takes 0, 2 and 4, the second
        // 1, 3 and 5.
        if (loop.itemIndex == loop.items.size()) {
            return false;
        }
        for (Name* name : loop.names) {
            script.scopes.declareInFrame(*name) = std::move(loop.items[loop.itemIndex++]);
        }
        return true;
    }

    // Walks the whole loop, and notes its variables in place of running its body.
    void gatherItems(CoroutineFrame& loop, const Statement& line) {
        require(!line.tokenAt(1)->isEnd, "generic for loop requires at least one loop variable");
        LoopVariables read;
        const LoopVariables& variables = loopVariablesOf(script, line, read);
        // Copied into the frame, because read ends with this function while the loop goes on over
        // many turns.
        loop.names = variables.names;
        const Iteration iteration = evaluateCoroutineIterator(script, line, variables.iterator);
        // bindNext sets the loop's variables, and their values are then read back by name.
        for (LoopItems items(script, loop.names, iteration); items.bindNext();) {
            for (const Name* name : loop.names) {
                loop.items.push_back(script.resolveVariableFast(*name));
            }
        }
    }

    void leaveInnermostLoop() {
        while (!frames.empty() && frames.back().kind == Kind::Block) {
            popCoroutineBlockFrame();
        }
        // Must come before the pop, which reads frames.back().
        require(!frames.empty(), kStrayBreak);
        popCoroutineLoopFrame();
    }

    // Each block frame has one open block scope, so the two are pushed and popped together.
    void pushCoroutineBlockFrame(size_t begin, size_t end) {
        script.scopes.openBlock();
        frames.push_back({.kind = Kind::Block, .position = begin, .end = end});
    }

    void popCoroutineBlockFrame() {
        script.scopes.closeBlock();
        frames.pop_back();
    }

    void popCoroutineLoopFrame() {
        // While and repeat frames never opened a frame scope, so they have none to close.
        if (frames.back().kind == Kind::NumericFor || frames.back().kind == Kind::GenericFor) {
            script.scopes.closeFrame();
        }
        frames.pop_back();
    }

    // Quoting the line here makes an error in a condition or a loop's head show that line, not the
    // one run before it.
    const Statement& fetch(size_t index) {
        require(lines.contains(index), "Coroutine line index out of range");
        script.quote(lines[index]);
        return lines[index];
    }

    bool conditionAt(size_t index, const char* trailingMessage) {
        return evaluateLineCondition(script, fetch(index), trailingMessage);
    }

    KorvelScript& script;
    KorvelScript::CoroutineState& state;
    kv::vector<CoroutineFrame>& frames;
    const LineRange& lines;
    bool statementRan = false;
};

} // namespace

bool KorvelScript::executeCoroutineTurn(CoroutineState& state) {
    return Turn(*this, state).run();
}
