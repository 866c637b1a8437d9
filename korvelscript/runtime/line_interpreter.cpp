// The executor of functions that have no bytecode: those declared during a coroutine's turn, and those that
// they declare. It walks the prepared lines and finds the ends of blocks by their links, so a block that is
// wrongly closed is an error only when it runs. Every block has a scope, and every statement gives a turn.
#include "korvelscript/frontend/loops.h"

namespace {

// Holds only references, so the script, the lines and the result must outlive it. Nested blocks
// are nested calls of runBlock on the same object, all writing to the one result.
class LineInterpreter {
public:
    LineInterpreter(KorvelScript& interpreter, const LineRange& body, Variable& value)
        : script(interpreter), lines(body), result(value) {}

    // Stops at the first closing line of its own level, whichever that is.
    BlockSignal runBlock(size_t& index) {
        // Blocks within blocks recurse on the native stack, so room is checked before anything
        // else is done.
        requireStackRoom();
        const LocalScopeGuard scope(script.scopes);
        result.setNil();
        for (; lines.contains(index) && !script.shouldAbortForSoftRaisedError(); ++index) {
            const ParsedLineKind kind = fetch(index).kind;
            // The index stays on the closing line, or just past the range if there was none.
            // runWhile and runRepeat use it to check how their body ended.
            if (isClosingLine(kind)) {
                break;
            }
            if (kind == ParsedLineKind::Empty) {
                continue;
            }
            if (const BlockSignal signal = runAndReport(index); signal != BlockSignal::None) {
                return signal;
            }
        }
        return BlockSignal::None;
    }

private:
    // Loops come back here for their condition on each pass, since the body has quoted other lines
    // in between.
    const Statement& fetch(size_t index) {
        script.quote(lines[index]);
        return lines[index];
    }

    // The report is made before the turn, which would forget the current token.
    BlockSignal runAndReport(size_t& index) {
        const Statement& line = lines[index];
        // Declared outside the try, so its destructor runs only after the handler has made the
        // report.
        const CoroutineTurnGuard turn(script);
        try {
            return runStatement(line, index);
        } catch (const kv::exception& error) {
            script.rethrowAsReport(error, firstTokenOf(&line));
        }
    }

    // A block statement that ends without a signal leaves `index` at its last line.
    BlockSignal runStatement(const Statement& line, size_t& index) {
        switch (line.kind) {
        case ParsedLineKind::If:
            return runIf(index);
        case ParsedLineKind::While:
            // The closing line is looked up before the loop starts, so a missing one is reported
            // before any pass has run.
            return runLoop(index, lines.findMatchingEnd(index + 1), &LineInterpreter::runWhile);
        case ParsedLineKind::Repeat:
            return runLoop(index, lines.findMatchingUntil(index + 1), &LineInterpreter::runRepeat);
        case ParsedLineKind::For:
            return runLoop(index, lines.findMatchingEnd(index + 1), &LineInterpreter::runFor);
        case ParsedLineKind::Return:
            // Enclosing blocks leave at once on this signal and do not touch the result, so the
            // value reaches the caller of the outermost block.
            result = evaluateReturn(script, line);
            return BlockSignal::Return;
        case ParsedLineKind::Break:
            return BlockSignal::Break;
        case ParsedLineKind::Other:
            executeSimpleStatement(script, line, result);
            return BlockSignal::None;
        default:
            // The index given back must be the last line of the declaration, because runBlock
            // steps on by one from there.
            index = declareInterpretedFunction(script, lines, index);
            return BlockSignal::None;
        }
    }

    // Works on its own index, so where the body stopped is forgotten. Callers find the end of the
    // block through the links instead.
    BlockSignal runBodyOf(size_t opener) {
        size_t index = opener + 1;
        return runBlock(index);
    }

    // Goes from branch to branch until a condition holds or an else is reached. With the if at 0,
    // else at 2 and end at 4, a false condition moves `branch` to 2, the body runs from 3, and
    // `index` ends at 4.
    BlockSignal runIf(size_t& index) {
        size_t branch = index;
        for (bool isBranch = true; isBranch;) {
            const Statement& line = fetch(branch);
            const bool isTaken =
                line.kind == ParsedLineKind::Else || evaluateLineCondition(script, line, kAfterIfCondition);
            // After a soft error the condition means nothing, so no branch is run. The loop in
            // runBlock then stops at its own test.
            if (script.shouldAbortForSoftRaisedError()) {
                return BlockSignal::None;
            }
            const size_t next = lines.findMatchingElseOrEnd(branch + 1, isBranch);
            if (isTaken) {
                if (const BlockSignal signal = runBodyOf(branch); signal != BlockSignal::None) {
                    return signal;
                }
                // `next` is either the end itself or another branch, whose own link leads to the
                // end. In the example above, a true first condition gives 2 for `next` and 4 for
                // `index`.
                index = isBranch ? lines.findMatchingEnd(next + 1) : next;
                return BlockSignal::None;
            }
            branch = next;
        }
        index = branch;
        return BlockSignal::None;
    }

    // Moves the index to the closing line only when the loop gave no signal; otherwise the caller
    // is leaving the block anyway.
    BlockSignal runLoop(size_t& index, size_t closer, BlockSignal (LineInterpreter::*run)(size_t opener)) {
        const BlockSignal signal = (this->*run)(index);
        if (signal == BlockSignal::None) {
            index = closer;
        }
        return signal;
    }

    BlockSignal runWhile(size_t opener) {
        const auto pass = [&] {
            size_t stop = opener + 1;
            const BlockSignal signal = runBlock(stop);
            // The position is checked only if the loop would go on, as a signal can leave the body
            // halfway. The check catches a body that stopped at some other closing line, such as
            // an until.
            if (!endsLoop(script, signal) &&
                (!lines.contains(stop) || lines[stop].kind != ParsedLineKind::End)) {
                script.throwError("Missing 'end' for while block", "end");
            }
            return signal;
        };
        return runWhileLoop(
            script, [&]() -> const Statement& { return fetch(opener); }, pass);
    }

    BlockSignal runRepeat(size_t opener) {
        const size_t until = lines.findMatchingUntil(opener + 1);
        const auto pass = [&] {
            size_t stop = opener + 1;
            const BlockSignal signal = runBlock(stop);
            // Stricter than the check for while: the body must have stopped at the very line that
            // the link names, not just at one of the right kind.
            if (!endsLoop(script, signal) && stop != until) {
                script.throwError("repeat block did not terminate at matching until", "until");
            }
            return signal;
        };
        // The body's scope is closed once `pass` returns, so the condition is evaluated outside
        // it.
        return runRepeatLoop(
            script, [&]() -> const Statement& { return fetch(until); }, pass);
    }

    BlockSignal runFor(size_t opener) {
        const Statement& line = lines[opener];
        const auto pass = [&] { return runBodyOf(opener); };
        if (line.forKind == ForKind::Numeric) {
            return runNumericFor(script, line, Clauses::FromTokens, pass);
        }
        // The names and the iterator are evaluated once, ahead of the first pass. Where the body
        // stops is not checked here; runLoop already has the end from the link.
        const LoopVariables variables = readLoopVariables(script, line);
        const Iteration iteration = evaluateTokenIterator(script, variables.iterator);
        return runGenericFor(script, variables.names, iteration, pass);
    }

    KorvelScript& script;
    const LineRange& lines;
    Variable& result; // the value of the innermost block, or the one being returned
};

// `bodyStart` is the line after an opener or branch, and the link is read from the line before it.
// A negative link becomes a huge size_t, which fails the range check and raises the `missing`
// error.
size_t followLink(const LineRange& lines, size_t bodyStart, int32_t Statement::*link, const char* missing) {
    require(lines.contains(bodyStart - 1), missing);
    const auto target = static_cast<size_t>(lines[bodyStart - 1].*link);
    require(lines.contains(target), missing);
    return target;
}

} // namespace

size_t LineRange::findMatchingElseOrEnd(size_t bodyStart, bool& isBranch) const {
    // If the opening line is outside the range this gives false, and followLink then raises the
    // error.
    isBranch = contains(bodyStart - 1) && (*this)[bodyStart - 1].nextBranchLine != kNoLine;
    return followLink(*this, bodyStart, isBranch ? &Statement::nextBranchLine : &Statement::endLine,
                      "Missing 'end' for if block");
}

size_t LineRange::findMatchingEnd(size_t bodyStart) const {
    return followLink(*this, bodyStart, &Statement::endLine, "Missing 'end' for block");
}

size_t LineRange::findMatchingUntil(size_t bodyStart) const {
    return followLink(*this, bodyStart, &Statement::endLine, "Missing 'until' for repeat block");
}

Variable KorvelScript::executeParsedBlock(const LineRange& lines, size_t& index, BlockSignal& signal) {
    Variable result;
    signal = LineInterpreter(*this, lines, result).runBlock(index);
    // A soft error discards the signal and the value, so the caller cannot mistake a half-finished
    // block for one that returned. It has to ask for the error itself.
    if (shouldAbortForSoftRaisedError()) {
        signal = BlockSignal::None;
        result.setNil();
    }
    return result;
}

// Parses the text anew on each call. `index` counts statements of that parse and is moved to where
// the block stopped.
Variable KorvelScript::executeBlock(const kv::vector<kv::string>& sourceLines, size_t& index,
                                    BlockSignal& signal) {
    kv::string source;
    for (const kv::string& line : sourceLines) {
        source.append(line).push_back('\n');
    }
    BytecodeProgram uncompiled;
    uncompiled.lines = parseLines(source);
    const ProgramPtr program = linkProgram(std::move(uncompiled));
    return executeParsedBlock({program, 0, program->statements.size()}, index, signal);
}
