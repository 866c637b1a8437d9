// Turns prepared lines into chunks. A chunk takes its number before the blocks inside it and appends its
// instructions after theirs, which keeps the instructions of each chunk together.
#include "korvelscript/frontend/bytecode.h"
#include "korvelscript/korvelscript.h"
#include "korvelscript/runtime/script_paths.h"
#include "runtime/support/exception.h"
#include "runtime/support/guards.h"

#include <utility>

namespace {

template <typename Record>
uint32_t append(kv::vector<Record>& records, Record record) {
    records.push_back(std::move(record));
    return static_cast<uint32_t>(records.size() - 1);
}

BytecodeOp opcodeForLine(const ParsedScriptLine& line) {
    switch (line.kind) {
    case ParsedLineKind::If:
        return BytecodeOp::If;
    case ParsedLineKind::While:
        return BytecodeOp::While;
    case ParsedLineKind::Repeat:
        return BytecodeOp::Repeat;
    case ParsedLineKind::For:
        return line.forKind == ForKind::Numeric ? BytecodeOp::NumericFor : BytecodeOp::GenericFor;
    case ParsedLineKind::Return:
        return BytecodeOp::Return;
    case ParsedLineKind::Break:
        return BytecodeOp::Break;
    default:
        if (isFunctionDeclaration(line.kind)) {
            return BytecodeOp::FunctionDecl;
        }
        // Only an assignment of one value to one plain name has either of these.
        return line.singleValue.valid || line.fastCall.valid ? BytecodeOp::FastAssign : BytecodeOp::Line;
    }
}

class ChunkCompiler {
public:
    ChunkCompiler(BytecodeProgram& program, const kv::vector<ParsedScriptLine>& lines,
                  const kv::string& directory)
        : program(program), lines(lines), directory(directory) {}

    uint32_t compileChunk(uint32_t begin, uint32_t end) {
        if (nesting > kMaxSourceNesting) {
            throwBlocksTooDeep();
        }
        requireStackRoom();
        const kv::ScopedValue deeper(nesting, nesting + 1);
        const uint32_t chunk = append(program.chunks, {});
        kv::vector<Instruction> instructions;
        bool needsLocalScope = false;
        for (uint32_t i = begin; i < end && i < lines.size(); ++i) {
            needsLocalScope |= lines[i].declKind == ScopeTarget::Local;
            if (isStatement(lines[i].kind)) {
                const BytecodeOp opcode = opcodeForLine(lines[i]);
                instructions.push_back({opcode, compileOperand(opcode, i)});
            }
        }
        program.chunks[chunk] = {static_cast<uint32_t>(program.instructions.size()),
                                 static_cast<uint32_t>(instructions.size()), needsLocalScope};
        program.instructions.append(instructions.begin(), instructions.end());
        return chunk;
    }

private:
    // A closing line that is met outside its block is a stray one, and is ignored.
    static bool isStatement(ParsedLineKind kind) {
        return kind != ParsedLineKind::Empty && !isClosingLine(kind);
    }

    // Leaves `line` at the last line of the statement.
    uint32_t compileOperand(BytecodeOp opcode, uint32_t& line) {
        const uint32_t head = line;
        switch (opcode) {
        case BytecodeOp::If:
            return append(program.ifGroups, compileIfChain(line));
        case BytecodeOp::While:
            return append(program.whileLoops, {head, compileBody(line, "Missing 'end' for while block")});
        case BytecodeOp::Repeat: {
            const uint32_t body = compileBody(line, "Missing 'until' for repeat block");
            return append(program.repeatLoops, {line, body});
        }
        case BytecodeOp::NumericFor:
        case BytecodeOp::GenericFor:
            return append(opcode == BytecodeOp::NumericFor ? program.numericForLoops
                                                           : program.genericForLoops,
                          {head, compileBody(line, "Missing 'end' for for block")});
        case BytecodeOp::FunctionDecl: {
            const uint32_t body = compileBody(line, "Missing 'end' for function block");
            return append(program.functionDecls, {head, body, head + 1, line, directory, program.scriptPath});
        }
        default:
            return head;
        }
    }

    BytecodeIfGroup compileIfChain(uint32_t& line) {
        BytecodeIfGroup group;
        for (bool more = true; more;) {
            if (line >= lines.size()) {
                throw kv::runtime_error("Invalid if-chain while compiling bytecode");
            }
            const uint32_t head = line;
            more = lines[head].nextBranchLine != kNoLine;
            group.push_back({head, compileBody(line, "Missing 'end' for if block"),
                             lines[head].kind == ParsedLineKind::Else});
        }
        return group;
    }

    // Compiles the lines that `line` opens, and moves it to the line that closes them.
    uint32_t compileBody(uint32_t& line, const char* unclosed) {
        const ParsedScriptLine& head = lines[line];
        const int32_t bound = head.nextBranchLine != kNoLine ? head.nextBranchLine : head.endLine;
        if (bound == kNoLine || static_cast<size_t>(bound) > lines.size()) {
            throw kv::runtime_error(unclosed);
        }
        const uint32_t begin = line + 1;
        line = static_cast<uint32_t>(bound);
        return compileChunk(begin, line);
    }

    BytecodeProgram& program;
    const kv::vector<ParsedScriptLine>& lines;
    const kv::string& directory;
    int nesting = 0;
};

} // namespace

void throwBlocksTooDeep() {
    throw kv::runtime_error("Blocks are nested too deeply");
}

uint32_t KorvelScript::compileBytecodeChunk(BytecodeProgram& program,
                                            const kv::vector<ParsedScriptLine>& lines, size_t begin,
                                            size_t end, const kv::string& directory) {
    return ChunkCompiler(program, lines, directory)
        .compileChunk(static_cast<uint32_t>(begin), static_cast<uint32_t>(end));
}

BytecodeProgram KorvelScript::compileToBytecodeInternal(const kv::string& source) {
    BytecodeProgram program;
    program.scriptDirectory = currentScriptDirectory();
    program.scriptPath = currentScriptPath();
    program.lines = parseLines(source);
    program.instructions.reserve(program.lines.size()); // a line makes at most one
    compileBytecodeChunk(program, program.lines, 0, program.lines.size(), program.scriptDirectory);
    return program;
}

BytecodeProgram KorvelScript::compileToBytecode(const kv::string& source) {
    return compileToBytecodeInternal(source);
}

BytecodeProgram KorvelScript::compileToBytecode(const kv::string& source, const kv::string& scriptPath) {
    if (scriptPath.empty()) {
        return compileToBytecodeInternal(source);
    }
    return compileScript(source, directoryOf(scriptPath, "/\\"), scriptPath);
}

BytecodeProgram KorvelScript::compileScript(const kv::string& source, const kv::string& directory,
                                            const kv::string& path) {
    const kv::ScopeExit changed([&] { ++locationChanges; });
    const kv::ScopedPush inDirectory(scriptDirectoryStack, &directory);
    const kv::ScopedPush inScript(scriptPathStack, &path);
    ++locationChanges;
    return compileToBytecodeInternal(source);
}
