// The KSBC file (docs/bytecode/ksbc.md). It keeps statements as tokens, and all that follows from tokens is
// worked out again on reading. The reader checks sizes only: an index is checked by the executor that uses
// it.
#include "korvelscript/frontend/bytecode.h"
#include "korvelscript/korvelscript.h"
#include "runtime/numbers/number_text.h"
#include "runtime/platform/program_files.h"
#include "runtime/support/little_endian.h"

#include <type_traits>
#include <utility>

namespace {

constexpr kv::string_view kMagic = "KSBC";
constexpr uint16_t kOldestVersion = 4;
constexpr uint16_t kVersionWithPaths = 5;
constexpr uint16_t kVersionWithSourceLines = 6;

// A string or a list takes at least the number that counts it.
constexpr size_t kNumberSize = sizeof(uint32_t);
constexpr size_t kByteSize = 1;

constexpr kv::ReadComplaints kReadComplaints = {
    .cannotOpen = "Failed to open bytecode file for reading: ",
    .cannotSize = "Failed to size bytecode file: ",
    .cannotRead = "Invalid bytecode file (truncated data): ",
};
constexpr kv::WriteComplaints kWriteComplaints = {
    .cannotOpen = "Failed to open bytecode file for writing: ",
    .cannotWrite = "Failed to write bytecode file: ",
};

class ProgramWriter {
public:
    kv::Bytes writeProgram(const BytecodeProgram& program) {
        kv::writeBytes(image, kMagic.data(), kMagic.size());
        kv::writePrimitive<uint16_t>(image, kBytecodeVersion);
        writeAll(program.scriptDirectory, program.scriptPath, program.lines, program.instructions,
                 program.chunks, program.ifGroups, program.whileLoops, program.repeatLoops,
                 program.numericForLoops, program.genericForLoops, program.functionDecls);
        return std::move(image);
    }

private:
    template <typename... Fields>
    void writeAll(const Fields&... fields) {
        (write(fields), ...);
    }

    template <typename Element>
    void write(const kv::vector<Element>& elements) {
        write(static_cast<uint32_t>(elements.size()));
        for (const Element& element : elements) {
            write(element);
        }
    }

    void write(bool flag) { kv::writeU8(image, flag); }
    void write(BytecodeOp opcode) { kv::writeU8(image, static_cast<uint8_t>(opcode)); }
    void write(uint32_t number) { kv::writeU32(image, number); }
    void write(const kv::string& text) { kv::writeString(image, text); }

    void write(const ParsedScriptLine& line) { writeAll(line.text, line.sourceLine, line.tokens); }
    void write(const Instruction& step) { writeAll(step.opcode, step.operand, step.operand2); }
    void write(const BytecodeChunk& chunk) {
        writeAll(chunk.firstInstruction, chunk.instructionCount, chunk.needsLocalScope);
    }
    void write(const BytecodeIfBranch& branch) {
        writeAll(branch.lineIndex, branch.bodyChunk, branch.isElse);
    }
    void write(const BytecodeWhileLoop& loop) { writeAll(loop.lineIndex, loop.bodyChunk); }
    void write(const BytecodeRepeatLoop& loop) { writeAll(loop.untilLineIndex, loop.bodyChunk); }
    void write(const BytecodeForLoop& loop) { writeAll(loop.lineIndex, loop.bodyChunk); }
    void write(const BytecodeFunctionDecl& decl) {
        writeAll(decl.lineIndex, decl.bodyChunk, decl.bodyBegin, decl.bodyEnd, decl.scriptDirectory,
                 decl.scriptPath);
    }

    kv::Bytes image;
};

template <typename Type, typename... Types>
constexpr bool kIsAnyOf = (std::is_same_v<Type, Types> || ...);

class ProgramReader {
public:
    ProgramReader(const kv::Bytes& image, const kv::string& path)
        : path(path), bytes(image, invalid("truncated"), invalid("truncated")) {}

    BytecodeProgram readProgram() {
        BytecodeProgram program;
        readHeader();
        program.version = version;
        readLocation(program.scriptDirectory, program.scriptPath);
        readAll(program.lines, program.instructions, program.chunks, program.ifGroups, program.whileLoops,
                program.repeatLoops, program.numericForLoops, program.genericForLoops, program.functionDecls);
        if (version < kVersionWithSourceLines) {
            for (uint32_t i = 0; i < program.lines.size(); ++i) {
                program.lines[i].sourceLine = i;
            }
        }
        KorvelScript::prepareParsedLines(program.lines);
        return program;
    }

private:
    kv::string invalid(kv::string_view reason) const {
        return kv::concat({"Invalid bytecode file (", reason, "): ", path});
    }

    void readHeader() {
        if (bytes.readBytes(kMagic.size()) != kMagic) {
            throw kv::runtime_error(invalid("bad magic"));
        }
        version = bytes.readPrimitive<uint16_t>();
        if (version < kOldestVersion || version > kBytecodeVersion) {
            throw kv::runtime_error("Unsupported bytecode version: " + kv::to_string(version));
        }
    }

    void readLocation(kv::string& scriptDirectory, kv::string& scriptPath) {
        read(scriptDirectory);
        if (version >= kVersionWithPaths) {
            read(scriptPath);
        }
    }

    template <typename... Fields>
    void readAll(Fields&... fields) {
        (read(fields), ...);
    }

    // The fewest bytes that an element takes in the file.
    template <typename Element>
    size_t smallestSize() const {
        if constexpr (kIsAnyOf<Element, kv::string, BytecodeIfGroup>) {
            return kNumberSize;
        } else if constexpr (kIsAnyOf<Element, Instruction, BytecodeChunk, BytecodeIfBranch>) {
            return 2 * kNumberSize + kByteSize;
        } else if constexpr (kIsAnyOf<Element, BytecodeWhileLoop, BytecodeRepeatLoop, BytecodeForLoop>) {
            return 2 * kNumberSize;
        } else if constexpr (kIsAnyOf<Element, ParsedScriptLine>) {
            return (version >= kVersionWithSourceLines ? 3 : 2) * kNumberSize;
        } else {
            static_assert(kIsAnyOf<Element, BytecodeFunctionDecl>);
            return (version >= kVersionWithPaths ? 6 : 5) * kNumberSize;
        }
    }

    // Even a count that could be true sizes nothing, as a line in memory is many times its size in the file.
    template <typename Element>
    void read(kv::vector<Element>& elements) {
        for (uint32_t count = bytes.readCount(smallestSize<Element>()); count > 0; --count) {
            read(elements.emplace_back());
        }
    }

    void read(bool& flag) { flag = bytes.readFlag(); }
    void read(BytecodeOp& opcode) { opcode = static_cast<BytecodeOp>(bytes.readPrimitive<uint8_t>()); }
    void read(uint32_t& number) { number = bytes.readPrimitive<uint32_t>(); }
    void read(kv::string& text) { text = bytes.readString(); }

    void read(ParsedScriptLine& line) {
        read(line.text);
        if (version >= kVersionWithSourceLines) {
            read(line.sourceLine);
        }
        read(line.tokens);
        line.analyses = KorvelScript::analyseTokens(line.tokens);
    }
    void read(Instruction& step) { readAll(step.opcode, step.operand, step.operand2); }
    void read(BytecodeChunk& chunk) {
        readAll(chunk.firstInstruction, chunk.instructionCount, chunk.needsLocalScope);
    }
    void read(BytecodeIfBranch& branch) { readAll(branch.lineIndex, branch.bodyChunk, branch.isElse); }
    void read(BytecodeWhileLoop& loop) { readAll(loop.lineIndex, loop.bodyChunk); }
    void read(BytecodeRepeatLoop& loop) { readAll(loop.untilLineIndex, loop.bodyChunk); }
    void read(BytecodeForLoop& loop) { readAll(loop.lineIndex, loop.bodyChunk); }
    void read(BytecodeFunctionDecl& decl) {
        readAll(decl.lineIndex, decl.bodyChunk, decl.bodyBegin, decl.bodyEnd);
        readLocation(decl.scriptDirectory, decl.scriptPath);
    }

    const kv::string& path;
    kv::ByteReader bytes;
    uint16_t version = 0;
};

} // namespace

kv::Bytes KorvelScript::serializeBytecode(const BytecodeProgram& program) {
    return ProgramWriter().writeProgram(program);
}

BytecodeProgram KorvelScript::deserializeBytecode(const kv::Bytes& image, const kv::string& path) {
    return ProgramReader(image, path).readProgram();
}

void KorvelScript::saveBytecode(const BytecodeProgram& program, const kv::string& path) {
    kv::writeImageFile(path, serializeBytecode(program), kWriteComplaints);
}

BytecodeProgram KorvelScript::loadBytecode(const kv::string& path) {
    return deserializeBytecode(kv::readImageFile(path, kReadComplaints), path);
}
