// Running a body inline, and deciding which bodies may be: those without `local`, `return`, a function
// declaration or a generic `for` at any depth.
#include "korvelscript/frontend/bytecode_run.h"

#include <algorithm>

namespace {

template <class Loop>
bool canInlineLoop(const LinkedProgram& program, const kv::vector<Loop>& loops, uint32_t index) {
    return index < loops.size() && canInlineChunk(program, loops[index].bodyChunk);
}

bool canInlineIf(const LinkedProgram& program, uint32_t index) {
    const auto canInlineBranch = [&](const BytecodeIfBranch& branch) {
        return canInlineChunk(program, branch.bodyChunk);
    };
    return index < program.ifGroups.size() &&
           std::all_of(program.ifGroups[index].begin(), program.ifGroups[index].end(), canInlineBranch);
}

bool canInlineInstruction(const LinkedProgram& program, const Instruction& instruction) {
    switch (instruction.opcode) {
    case BytecodeOp::Line:
    case BytecodeOp::FastAssign:
    case BytecodeOp::Break:
        return true;
    case BytecodeOp::If:
        return canInlineIf(program, instruction.operand);
    case BytecodeOp::While:
        return canInlineLoop(program, program.whileLoops, instruction.operand);
    case BytecodeOp::Repeat:
        return canInlineLoop(program, program.repeatLoops, instruction.operand);
    case BytecodeOp::NumericFor:
        return canInlineLoop(program, program.numericForLoops, instruction.operand);
    default:
        return false;
    }
}

} // namespace

bool decideInlining(const LinkedProgram& program, uint32_t index) {
    if (index >= program.chunks.size()) {
        return false;
    }
    requireStackRoom();
    program.chunkInlineCache.resize(program.chunks.size());
    const LinkedChunk& chunk = program.bodies[index];
    const auto qualifiesToo = [&](const Instruction& instruction) {
        return canInlineInstruction(program, instruction);
    };
    const bool qualifies = chunk.isInRange && !chunk.needsLocalScope &&
                           std::all_of(chunk.instructions.begin(), chunk.instructions.end(), qualifiesToo);
    program.chunkInlineCache[index] = qualifies ? InlineVerdict::Inlinable : InlineVerdict::NotInlinable;
    return qualifies;
}

// An assignment that a soft error has cut short gives no turn; an expression statement does.
BlockSignal BytecodeRun::executeInlineChunk(const LinkedChunk& chunk) {
    for (const Instruction& instruction : chunk.instructions) {
        if (instruction.opcode == BytecodeOp::FastAssign) {
            executeFastAssign(script, fetch(instruction.operand).assignment, result);
        } else if (instruction.opcode == BytecodeOp::Line) {
            executeSimpleStatement(script, fetch(instruction.operand), result);
        } else {
            const BlockSignal signal = runInlineBlockStatement(instruction);
            if (signal != BlockSignal::None || script.shouldAbortForSoftRaisedError()) {
                return signal;
            }
            continue;
        }
        if (script.shouldAbortForSoftRaisedError()) {
            if (fetched->assignment.form == AssignmentForm::None) {
                script.offerCoroutineTurn();
            }
            break;
        }
        script.offerCoroutineTurn();
    }
    return BlockSignal::None;
}

[[gnu::always_inline]] inline BlockSignal
BytecodeRun::runInlineBlockStatement(const Instruction& instruction) {
    const uint32_t operand = instruction.operand;
    switch (instruction.opcode) {
    case BytecodeOp::If:
        return runIf(recordAt(program.ifGroups, operand, "Inline bytecode if-group index out of range"));
    case BytecodeOp::While:
        return runWhile(
            recordAt(program.whileLoops, operand, "Inline bytecode while-loop index out of range"));
    case BytecodeOp::Repeat:
        return runRepeat(
            recordAt(program.repeatLoops, operand, "Inline bytecode repeat-loop index out of range"));
    case BytecodeOp::NumericFor:
        return runNumericFor(
            recordAt(program.numericForLoops, operand, "Inline bytecode numeric-for index out of range"));
    case BytecodeOp::Break:
        return runBreak(operand);
    default:
        throwRuntimeError("Unexpected non-inline opcode");
    }
}
