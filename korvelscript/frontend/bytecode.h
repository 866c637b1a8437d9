// A compiled program. The bytecode has no jumps: each block of statements is a chunk, a block statement is
// one instruction whose record names the chunk of its body, and a simple statement is one instruction that
// points back at its prepared line.
#pragma once

#include "korvelscript/frontend/parsed_line.h"
#include "runtime/support/string.h"
#include "runtime/support/vector.h"

#include <cstdint>

// Each with the vector of the program that its operand indexes.
enum class BytecodeOp : uint8_t {
    Line,         // lines
    FastAssign,   // lines
    If,           // ifGroups
    While,        // whileLoops
    Repeat,       // repeatLoops
    NumericFor,   // numericForLoops
    GenericFor,   // genericForLoops
    FunctionDecl, // functionDecls
    Return,       // lines
    Break,        // lines
};

struct Instruction {
    BytecodeOp opcode = BytecodeOp::Line;
    uint32_t operand = 0;
    uint32_t operand2 = 0; // has its place in the file; no instruction uses it
};

struct BytecodeChunk {
    uint32_t firstInstruction = 0;
    uint32_t instructionCount = 0;
    bool needsLocalScope = false; // one of its own statements starts with `local`
};

struct BytecodeIfBranch {
    uint32_t lineIndex = 0;
    uint32_t bodyChunk = 0;
    bool isElse = false;
};

using BytecodeIfGroup = kv::vector<BytecodeIfBranch>;

struct BytecodeWhileLoop {
    uint32_t lineIndex = 0;
    uint32_t bodyChunk = 0;
};

struct BytecodeRepeatLoop {
    uint32_t untilLineIndex = 0;
    uint32_t bodyChunk = 0;
};

struct BytecodeForLoop {
    uint32_t lineIndex = 0;
    uint32_t bodyChunk = 0;
};

struct BytecodeFunctionDecl {
    uint32_t lineIndex = 0;
    uint32_t bodyChunk = 0;
    uint32_t bodyBegin = 0;
    uint32_t bodyEnd = 0; // the closing `end`
    kv::string scriptDirectory;
    kv::string scriptPath;
};

enum class InlineVerdict : uint8_t { Unknown, NotInlinable, Inlinable };

constexpr uint16_t kBytecodeVersion = 6;

struct BytecodeProgram {
    uint16_t version = kBytecodeVersion;
    kv::string scriptDirectory;
    kv::string scriptPath;
    kv::vector<ParsedScriptLine> lines;
    kv::vector<Instruction> instructions;
    kv::vector<BytecodeChunk> chunks; // the first is the whole program
    kv::vector<BytecodeIfGroup> ifGroups;
    kv::vector<BytecodeWhileLoop> whileLoops;
    kv::vector<BytecodeRepeatLoop> repeatLoops;
    kv::vector<BytecodeForLoop> numericForLoops;
    kv::vector<BytecodeForLoop> genericForLoops;
    kv::vector<BytecodeFunctionDecl> functionDecls;
    mutable kv::vector<InlineVerdict> chunkInlineCache; // filled as the program runs
};
