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

// The indices in a bytecode file are checked only here, as they are used.
template <class Record>
[[gnu::always_inline]] inline const Record& recordAt(const kv::vector<Record>& records, uint32_t index,
                                                     const char* outOfRange) {
    require(index < records.size(), outOfRange);
    return records[index];
}

class BytecodeRun {
public:
    BytecodeRun(KorvelScript& interpreter, const ProgramPtr& running, Variable& value)
        : script(interpreter), owner(running), program(*running), result(value) {}

    const LinkedChunk& chunkAt(uint32_t index) const;
    BlockSignal runChunk(const LinkedChunk& chunk);

    const Statement* lastFetched() const { return fetched; }

private:
    struct Body {
        const LinkedChunk& chunk;
        bool isInline;
    };

    [[gnu::always_inline]] const Statement& fetch(uint32_t index) {
        const Statement& line = recordAt(program.statements, index, "Bytecode line index out of range");
        script.quote(line);
        fetched = &line;
        return line;
    }

    Body bodyAt(uint32_t index) const;
    BlockSignal runBody(Body body);
    BlockSignal runInstruction(const Instruction& instruction);

    BlockSignal executeInlineChunk(const LinkedChunk& chunk);
    BlockSignal runInlineBlockStatement(const Instruction& instruction);

    BlockSignal runIf(const BytecodeIfGroup& group);
    BlockSignal runWhile(const BytecodeWhileLoop& loop);
    BlockSignal runRepeat(const BytecodeRepeatLoop& loop);
    BlockSignal runNumericFor(const BytecodeForLoop& loop);
    BlockSignal runGenericFor(const BytecodeForLoop& loop);
    BlockSignal runFunctionDeclaration(const BytecodeFunctionDecl& declaration);
    BlockSignal runReturn(uint32_t line);
    BlockSignal runBreak(uint32_t line);

    KorvelScript& script;
    const ProgramPtr& owner;
    const LinkedProgram& program;
    Variable& result; // the value of the innermost block, or the one being returned
    const Statement* fetched = nullptr;
};

[[gnu::always_inline]] inline const LinkedChunk& BytecodeRun::chunkAt(uint32_t index) const {
    const LinkedChunk& chunk = recordAt(program.bodies, index, "Invalid bytecode chunk index");
    require(chunk.isInRange, "Bytecode chunk range is out of bounds");
    return chunk;
}

[[gnu::always_inline]] inline BytecodeRun::Body BytecodeRun::bodyAt(uint32_t index) const {
    requireStackRoom();
    return {chunkAt(index), !script.scopes.hasBlock() && canInlineChunk(program, index)};
}

[[gnu::always_inline]] inline BlockSignal BytecodeRun::runBody(Body body) {
    return body.isInline ? executeInlineChunk(body.chunk) : runChunk(body.chunk);
}

[[gnu::always_inline]] inline BlockSignal BytecodeRun::runIf(const BytecodeIfGroup& group) {
    for (const BytecodeIfBranch& branch : group) {
        const Statement& line = fetch(branch.lineIndex);
        const bool isTaken = branch.isElse || evaluateLineCondition(script, line, kAfterIfCondition);
        if (script.shouldAbortForSoftRaisedError()) {
            break;
        }
        if (isTaken) {
            return runBody(bodyAt(branch.bodyChunk));
        }
    }
    return BlockSignal::None;
}
