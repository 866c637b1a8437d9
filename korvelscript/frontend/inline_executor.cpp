// Running a body inline, and deciding which bodies may be: those without `local`, `return`, a function
// declaration or a generic `for` at any depth.
#include "korvelscript/frontend/bytecode_run.h"

#include <algorithm>

namespace {

// An index beyond the table counts as not inlinable. Of the loop itself just the body is judged,
// through canInlineChunk.
template <class Loop>
bool canInlineLoop(const LinkedProgram& program, const kv::vector<Loop>& loops, uint32_t index) {
    return index < loops.size() && canInlineChunk(program, loops[index].bodyChunk);
}

// One branch that does not qualify rules out the whole group, whether or not it would be taken.
bool canInlineIf(const LinkedProgram& program, uint32_t index) {
    const auto canInlineBranch = [&](const BytecodeIfBranch& branch) {
        return canInlineChunk(program, branch.bodyChunk);
    };
    return index < program.ifGroups.size() &&
           std::all_of(program.ifGroups[index].begin(), program.ifGroups[index].end(), canInlineBranch);
}

// An opcode not listed here rules its chunk out, so a new one stays out until it is added. For a
// compound step the operand is the index into its own table.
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
    // Nested bodies are judged from within this call, so deep nesting uses up stack.
    requireStackRoom();
    program.chunkInlineCache.resize(program.chunks.size());
    const LinkedChunk& chunk = program.bytecode.chunkAt(index);
    const auto canInlineStep = [&](const Step& step) {
        return canInlineInstruction(program, step.instruction);
    };
    const bool qualifies = chunk.failure == nullptr && !chunk.needsLocalScope &&
                           std::all_of(chunk.steps.begin(), chunk.steps.end(), canInlineStep);
    // Written after the steps have been judged, and kept both in the program's cache and on the
    // chunk, so the two must change together.
    program.chunkInlineCache[index] = qualifies ? InlineVerdict::Inlinable : InlineVerdict::NotInlinable;
    chunk.inlining = program.chunkInlineCache[index];
    return qualifies;
}

// Only a simple statement gives a turn, and not an assignment that a soft error has cut short.
void BytecodeRun::offerInlineTurn(const Step& step) const {
    const BytecodeOp opcode = step.instruction.opcode;
    if (opcode != BytecodeOp::Line && opcode != BytecodeOp::FastAssign) {
        return;
    }
    // The soft error is asked about just for an assignment: a Line step without one gives a turn
    // even while an error is pending.
    if (step.line->assignment.form == AssignmentForm::None || !script().shouldAbortForSoftRaisedError()) {
        script().offerCoroutineTurn();
    }
}
