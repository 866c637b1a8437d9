// One run of a function body or a whole program by the bytecode executor.
//
// The body of a branch or loop runs in one of two ways. As a chunk of its own it starts its value afresh, may
// have a block scope, and gives the coroutine a turn after every instruction. Inline, which takes only simple
// bodies and only while no block scope is open, it does none of that but the turn after a simple statement.
#pragma once

#include "korvelscript/frontend/statements.h"

// Whether the chunk and all those inside it are simple enough. The answer is kept in the program.
bool decideInlining(const BytecodeProgram& program, uint32_t chunk);

inline bool canInlineChunk(const BytecodeProgram& program, uint32_t chunk) {
    const kv::vector<InlineVerdict>& verdicts = program.chunkInlineCache;
    if (chunk < verdicts.size() && verdicts[chunk] != InlineVerdict::Unknown) [[likely]] {
        return verdicts[chunk] == InlineVerdict::Inlinable;
    }
    return decideInlining(program, chunk);
}

// Without wrapping round, whatever a bytecode file says.
inline bool liesWithinInstructions(const BytecodeProgram& program, const BytecodeChunk& chunk) {
    return uint64_t{chunk.firstInstruction} + chunk.instructionCount <= program.instructions.size();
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
    struct Body {
        kv::span<const Instruction> instructions;
        bool needsLocalScope = false;
        bool isInline = false;
    };

    BytecodeRun(KorvelScript& interpreter, const ProgramPtr& running, Variable& value)
        : script(interpreter), owner(running), program(*running), result(value) {}

    Body chunkAt(uint32_t index) const;
    BlockSignal runChunk(const Body& chunk);

    const Statement* lastFetched() const { return fetched; }

private:
    const Statement& fetch(uint32_t index) {
        fetched = &recordAt(program.statements, index, "Bytecode line index out of range");
        script.quote(*fetched);
        return *fetched;
    }

    Body bodyAt(uint32_t index) const;
    BlockSignal runBody(const Body& body);
    BlockSignal runInstructions(kv::span<const Instruction> instructions);
    BlockSignal runInstruction(const Instruction& instruction);

    BlockSignal executeInlineChunk(kv::span<const Instruction> instructions);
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
