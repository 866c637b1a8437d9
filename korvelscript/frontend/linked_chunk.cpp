#include "korvelscript/frontend/linked_chunk.h"

#include "korvelscript/frontend/linked_program.h"

namespace {

Step failing(const char* message) {
    Step step{failStep};
    step.failure = message;
    return step;
}

LinkedChunk failingChunk(const Step& step) {
    return {{&step, 1}, false, UINT32_MAX, step.failure};
}

} // namespace

class LinkedBytecode::Linker {
public:
    Linker(LinkedBytecode& target, const BytecodeProgram& source, const kv::vector<Statement>& lines)
        : linked(target), program(source), statements(lines) {}

    // Nothing that is pointed at moves afterwards.
    void link() {
        linked.missingChunkStep = failing("Invalid bytecode chunk index");
        linked.outOfBoundsStep = failing("Bytecode chunk range is out of bounds");
        linked.missingChunk = failingChunk(linked.missingChunkStep);
        linked.steps.resize(program.instructions.size());
        for (uint32_t i = 0; i < program.chunks.size(); ++i) {
            linked.chunks.push_back(linkChunk(i));
        }
        for (const BytecodeIfGroup& group : program.ifGroups) {
            linked.ifGroups.push_back(linkBranches(group));
        }
        for (size_t i = 0; i < program.instructions.size(); ++i) {
            linked.steps[i] = linkInstruction(program.instructions[i]);
            linked.steps[i].instruction = program.instructions[i];
        }
    }

private:
    LinkedChunk linkChunk(uint32_t index) const {
        const BytecodeChunk& chunk = program.chunks[index];
        if (uint64_t{chunk.firstInstruction} + chunk.instructionCount > linked.steps.size()) {
            return failingChunk(linked.outOfBoundsStep);
        }
        return {{linked.steps.data() + chunk.firstInstruction, chunk.instructionCount},
                chunk.needsLocalScope,
                index};
    }

    Step onLine(StepHandler handler, uint32_t line, const LinkedChunk* body = nullptr) const {
        return line < statements.size() ? Step{handler, &statements[line], body}
                                        : failing("Bytecode line index out of range");
    }

    kv::vector<Step> linkBranches(const BytecodeIfGroup& group) const {
        kv::vector<Step> branches(group.size());
        for (size_t i = 0; i < group.size(); ++i) {
            branches[i] = onLine(branchHandler(group[i].isElse), group[i].lineIndex,
                                 &linked.chunkAt(group[i].bodyChunk));
            branches[i].nextBranch = i + 1 < group.size() ? &branches[i + 1] : nullptr;
        }
        return branches;
    }

    // An `if` is its first branch.
    Step linkIf(const Instruction& instruction) const {
        if (instruction.operand >= linked.ifGroups.size()) {
            return failing("Bytecode if-group index out of range");
        }
        const kv::vector<Step>& branches = linked.ifGroups[instruction.operand];
        return branches.empty() ? Step{handlerFor(instruction.opcode)} : branches.front();
    }

    template <class Record>
    Step linkBlock(const Instruction& instruction, const kv::vector<Record>& records,
                   const char* outOfRange) const {
        if (instruction.operand >= records.size()) {
            return failing(outOfRange);
        }
        const Record& record = records[instruction.operand];
        return onLine(handlerFor(instruction.opcode), lineOf(record), &linked.chunkAt(record.bodyChunk));
    }

    static uint32_t lineOf(const auto& record) { return record.lineIndex; }
    static uint32_t lineOf(const BytecodeRepeatLoop& loop) { return loop.untilLineIndex; }

    Step linkFastAssign(const Instruction& instruction) const {
        Step step = onLine(handlerFor(instruction.opcode), instruction.operand);
        if (step.line != nullptr) {
            step.handler = fastAssignHandler(*step.line);
        }
        return step;
    }

    Step linkLine(const Instruction& instruction) const {
        Step step = onLine(handlerFor(instruction.opcode), instruction.operand);
        if (step.line != nullptr) {
            step.handler = lineHandler(*step.line);
        }
        return step;
    }

    Step linkInstruction(const Instruction& instruction) const {
        switch (instruction.opcode) {
        case BytecodeOp::FastAssign:
            return linkFastAssign(instruction);
        case BytecodeOp::Line:
            return linkLine(instruction);
        case BytecodeOp::Return:
        case BytecodeOp::Break:
            return onLine(handlerFor(instruction.opcode), instruction.operand);
        case BytecodeOp::If:
            return linkIf(instruction);
        case BytecodeOp::While:
            return linkBlock(instruction, program.whileLoops, "Bytecode while-loop index out of range");
        case BytecodeOp::Repeat:
            return linkBlock(instruction, program.repeatLoops, "Bytecode repeat-loop index out of range");
        case BytecodeOp::NumericFor:
            return linkBlock(instruction, program.numericForLoops, "Bytecode numeric-for index out of range");
        case BytecodeOp::GenericFor:
            return linkBlock(instruction, program.genericForLoops, "Bytecode generic-for index out of range");
        case BytecodeOp::FunctionDecl:
            return linkBlock(instruction, program.functionDecls,
                             "Bytecode function-declaration index out of range");
        }
        return {handlerFor(instruction.opcode)};
    }

    LinkedBytecode& linked;
    const BytecodeProgram& program;
    const kv::vector<Statement>& statements;
};

void LinkedBytecode::link(const BytecodeProgram& program, const kv::vector<Statement>& statements) {
    Linker(*this, program, statements).link();
}
