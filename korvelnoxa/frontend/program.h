// A compiled chunk: constants shared by all its functions, and each function as a flat list of
// instructions for the stack machine. Only names, parameters and instructions are ever stored in a file;
// everything else is derived from them after reading.
#pragma once

#include "korvelnoxa/korvelnoxa.h"
#include "korvelnoxa/runtime/steps.h"

#include <algorithm>
#include <cstdint>

namespace korvel::ruby {

// A file may hold any other byte as an op code; the machine skips those.
enum class OpCode : uint8_t {
    LoadConst, // a: constant
    LoadName,  // a: constant with the name
    StoreName, // a: constant with the name; the value stays on the stack
    Pop,       // the popped value is the function's result until another one is popped
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Neg,
    Not,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    And,
    Or,
    Jump,           // a: instruction index, or the instruction count to end the function
    JumpIfFalse,    // a: likewise
    Call,           // a: argument count
    DefineFunction, // a: constant with the name, b: function index
    Return,
    MakeArray, // a: element count
    Index,
};

struct Instruction {
    OpCode op;
    int32_t a;
    int32_t b;
    uint32_t line;
};

constexpr int kMainFunction = 0;
constexpr int kNoLocalSlot = -1;
constexpr uint32_t kNoGlobalSlot = UINT32_MAX;
constexpr int kNoNode = -1;
constexpr uint64_t kNoInterpreter = 0;

enum class FastKind : uint8_t {
    None,
    Expression,        // return EXPRESSION
    GuardedExpression, // if CONDITION then error("message") end return EXPRESSION
};

struct FastNode {
    enum class Kind : uint8_t {
        Leaf,
        Add,
        Subtract,
        Multiply,
        Divide,
        Modulo,
        Negate,
        Not,
        Equal,
        NotEqual,
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        Array,
    };
    enum class Source : uint8_t { Constant, Parameter, Global };

    Kind kind = Kind::Leaf;
    Source source = Source::Constant;
    uint32_t operand = 0; // constant index, parameter slot, or constant with the global's name
    int32_t left = kNoNode;
    int32_t right = kNoNode;
    kv::vector<int> elements;
    uint32_t line = 0;
    mutable uint32_t cachedGlobalSlot = kNoGlobalSlot;
};

struct CompiledFunction {
    // A repeated parameter name has one slot, yet every argument gets an entry.
    size_t localCount() const { return std::max(localNames.size(), params.size()); }

    kv::string name;
    kv::vector<kv::string> params;
    kv::vector<Instruction> instructions;

    kv::vector<kv::string> localNames;
    kv::unordered_map<kv::string, int> localSlots;
    kv::vector<int> instructionLocalSlots;
    kv::vector<uint32_t> instructionGlobalSlots;

    FastKind fastKind = FastKind::None;
    kv::vector<FastNode> fastNodes;
    int32_t fastRoot = kNoNode;
    // Every constant and global name that an Expression's leaves read is there in the image, so that its
    // steps do just what its tree does, and the machine may run either.
    bool fastLeavesSound = false;
    int32_t fastConditionRoot = kNoNode;
    kv::string fastErrorMessage;

    StepPlan plan; // made at the first call
};

struct Program {
    kv::string name = "<string>";
    kv::vector<RubyValue> constants;
    kv::vector<CompiledFunction> functions;
    uint64_t interpreterId = kNoInterpreter; // whose global slots the functions have cached
};

template <class Container>
bool isIndexOf(int32_t index, const Container& container) {
    return index >= 0 && static_cast<size_t>(index) < container.size();
}

inline bool isJump(OpCode op) {
    return op == OpCode::Jump || op == OpCode::JumpIfFalse;
}

inline bool isJumpTarget(int32_t index, const CompiledFunction& function) {
    return index >= 0 && static_cast<size_t>(index) <= function.instructions.size();
}

// Null when there is no such constant or it is not a string.
inline const kv::string* getStringConstantPtr(const Program& program, int index) {
    const bool found = isIndexOf(index, program.constants) && program.constants[index].isString();
    return found ? &program.constants[index].asString() : nullptr;
}

} // namespace korvel::ruby
