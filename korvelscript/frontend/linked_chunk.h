// The bytecode as it runs. Linking looks up once what each instruction's operand refers to, and gives the
// instruction its handler. A bytecode file may refer to what is not there; that becomes a step which fails,
// so it is an error only if it is reached.
#pragma once

#include "korvelscript/frontend/bytecode.h"
#include "runtime/support/span.h"
#include "runtime/support/vector.h"

#include <cstdint>

class BytecodeRun;
struct LinkedChunk;
struct Statement;
struct Step;

// How a block of statements ended. One that stopped for a soft error ends with None.
enum class BlockSignal : uint8_t { None, Return, Break };

using StepHandler = BlockSignal (*)(BytecodeRun&, const Step&);

// An instruction, or one branch of an `if`.
struct Step {
    StepHandler handler = nullptr;
    const Statement* line = nullptr;
    const LinkedChunk* body = nullptr;
    const Step* nextBranch = nullptr;
    Instruction instruction = {};
    const char* failure = nullptr;
};

struct LinkedChunk {
    kv::span<const Step> steps;
    bool needsLocalScope = false;
    uint32_t index = 0;
    const char* failure = nullptr; // why it cannot run; its one step then fails with the same
    mutable InlineVerdict inlining = InlineVerdict::Unknown; // the program's verdict, kept at hand once made
};

class LinkedBytecode {
public:
    void link(const BytecodeProgram& program, const kv::vector<Statement>& statements);

    const LinkedChunk& chunkAt(uint32_t index) const {
        return index < chunks.size() ? chunks[index] : missingChunk;
    }

private:
    class Linker;

    kv::vector<Step> steps; // one for each instruction
    kv::vector<kv::vector<Step>> ifGroups;
    kv::vector<LinkedChunk> chunks;
    LinkedChunk missingChunk;
    Step missingChunkStep;
    Step outOfBoundsStep;
};

// These five are the executor's. A line, and a fast assignment, has a handler of its own for some forms of
// its assignment.
StepHandler handlerFor(BytecodeOp opcode);
StepHandler lineHandler(const Statement& line);
StepHandler fastAssignHandler(const Statement& line);
StepHandler branchHandler(bool isElse);
BlockSignal failStep(BytecodeRun& run, const Step& step);
