// One run of a function body or a whole program by the bytecode executor.
//
// The body of a branch or loop runs in one of two ways. As a chunk of its own it starts its value afresh, may
// have a block scope, and gives the coroutine a turn after every instruction. Inline, which takes only simple
// bodies and only while no block scope is open, it does none of that but the turn after a simple statement.
#pragma once

#include "korvelscript/frontend/statements.h"

// Whether the chunk and all those inside it are simple enough. The answer is kept in the program.
bool decideInlining(const LinkedProgram& program, uint32_t chunk);

inline bool canInlineChunk(const LinkedProgram& program, uint32_t chunk) {
    const kv::vector<InlineVerdict>& verdicts = program.chunkInlineCache;
    if (chunk < verdicts.size() && verdicts[chunk] != InlineVerdict::Unknown) [[likely]] {
        return verdicts[chunk] == InlineVerdict::Inlinable;
    }
    return decideInlining(program, chunk);
}

class BytecodeRun {
public:
    BytecodeRun(KorvelScript& interpreter, const ProgramPtr& running)
        : evaluator(interpreter), program(running) {}

    KorvelScript& script() const { return evaluator.script; }

    const Statement& fetch(const Step& step) {
        fetched = step.line;
        script().quote(*fetched);
        return *step.line;
    }

    bool runsInline(const LinkedChunk& body) const {
        requireStackRoom();
        if (script().scopes.hasBlock()) {
            return false;
        }
        return body.inlining != InlineVerdict::Unknown ? body.inlining == InlineVerdict::Inlinable
                                                       : canInlineChunk(*program, body.index);
    }

    BlockSignal runBody(const LinkedChunk& body, bool isInline) {
        if (isInline) {
            return executeInlineChunk(body);
        }
        clearResult(result);
        return executeBytecodeChunkInternal(body);
    }

    BlockSignal executeBytecodeChunkInternal(const LinkedChunk& chunk) {
        return chunk.needsLocalScope ? runInScope(chunk) : runSteps(chunk);
    }

    FastEvaluator evaluator;
    const ProgramPtr& program;
    Variable result;                    // the value of the innermost block, or the one being returned
    const Statement* fetched = nullptr; // the last line of this run; a call leaves another one quoted

private:
    BlockSignal runSteps(const LinkedChunk& chunk) {
        KorvelScript& interpreter = script();
        for (const Step& step : chunk.steps) {
            if (interpreter.shouldAbortForSoftRaisedError()) {
                break;
            }
            const CoroutineTurnGuard turn(interpreter);
            if (const BlockSignal signal = step.handler(*this, step); signal != BlockSignal::None) {
                return signal;
            }
        }
        return BlockSignal::None;
    }

    [[gnu::noinline]] BlockSignal runInScope(const LinkedChunk& chunk) {
        const LocalScopeGuard scope(script().scopes);
        return runSteps(chunk);
    }

    BlockSignal executeInlineChunk(const LinkedChunk& chunk) {
        KorvelScript& interpreter = script();
        for (const Step& step : chunk.steps) {
            if (const BlockSignal signal = step.handler(*this, step); signal != BlockSignal::None) {
                return signal;
            }
            if (interpreter.scheduledCoroutine) [[unlikely]] {
                offerInlineTurn(step);
            }
            if (interpreter.shouldAbortForSoftRaisedError()) {
                break;
            }
        }
        return BlockSignal::None;
    }

    void offerInlineTurn(const Step& step) const;
};

// Runs a chunk and reports whatever goes wrong in it. That the chunk cannot run is for the caller to report.
inline Variable executeBytecodeChunk(KorvelScript& script, const ProgramPtr& program,
                                     const LinkedChunk& chunk, BlockSignal& signal) {
    require(chunk.failure == nullptr, chunk.failure);
    BytecodeRun run(script, program);
    try {
        signal = run.executeBytecodeChunkInternal(chunk);
    } catch (const kv::exception& error) {
        script.rethrowAsReport(error, firstTokenOf(run.fetched));
    }
    return std::move(run.result);
}
