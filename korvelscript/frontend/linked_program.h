// A program tied to the interpreter that runs it. Beside each prepared line stands a Statement, in which
// every name, constant and compiled expression is a pointer, so that running it looks nothing up.
//
// A constant is linked as a variable that no script can name. Reading an operand is then the same few loads
// whichever of the two it is.
#pragma once

#include "korvelscript/frontend/bytecode.h"
#include "korvelscript/frontend/expression.h"
#include "korvelscript/frontend/linked_chunk.h"
#include "korvelscript/library/builtin_id.h"
#include "korvelscript/runtime/scopes.h"
#include "runtime/support/pointers.h"

#include <cstddef>
#include <cstdint>

class KorvelScript;

// The tokens of a statement are followed by one without text, which marks their end.
struct Token {
    TokenKind kind = TokenKind::Unknown;
    BinaryOperatorKind op = BinaryOperatorKind::None;
    uint8_t precedence = 0;
    bool isEnd = true;
    bool isWholeOperand = false;   // `operand` is its value, and no index or call follows
    Name* name = nullptr;          // of an identifier
    const Name* operand = nullptr; // what it stands for in an expression, if anything
    kv::string text;
};

// A key or value of an assignment. It is evaluated from its tokens unless it is compiled.
struct Operand {
    const Expression* compiled = nullptr;
    const Token* first = nullptr;
    const Token* end = nullptr;
};

struct AssignmentTarget {
    Name* name = nullptr;
    const Token* token = nullptr;
    kv::vector<Operand> keys;
};

enum class AssignmentForm : uint8_t {
    None,
    Name,          // x = v
    Element,       // x[k] = v
    NestedElement, // x[k][l] = v
    NameList,      // x, y = v, w
    SpreadCall,    // x, y = f()
    Pairs,         // x, y[k] = v, w: a value for each target, and no target more than one key deep
    General,       // any other with several targets or several values
};

// The most targets that the form Pairs takes.
constexpr size_t kMaxPairTargets = 4;

constexpr char kPlainAssignment = '=';

struct Assignment {
    AssignmentForm form = AssignmentForm::None;
    ScopeTarget scope = ScopeTarget::Default;
    char operation = kPlainAssignment; // or the first character of a compound operator
    bool valueIsCall = false;
    Name* firstName = nullptr; // the first target's, at hand
    // The single value, if the way to take it is a plain attempt at a scalar.
    const Expression* likelyScalar = nullptr;
    kv::vector<AssignmentTarget> targets;
    kv::vector<Operand> values;

    // Only for the form Name: the value as `callee(arguments)`, or else as one expression, if it compiled.
    const Name* callee = nullptr;
    const Expression* singleValue = nullptr;
    kv::vector<const Expression*> arguments;
    kv::vector<const Expression*> addends; // if that expression is the target's own name + these
    // A lone value that is taken by the rules of the token-level evaluator, compiled if it makes no calls.
    const Expression* pureValue = nullptr;
    // Or else, if it makes calls, compiled to step through its tokens.
    const Expression* steppingValue = nullptr;
    // Only for the form NameList: each value is a variable, a constant or a path, none of them through a
    // target's name, so that each can be read where it lies while the targets are stored.
    bool valuesStayPut = false;
    // Only for the form Pairs: each target is an element at the key of a variable or a constant, and each
    // value is a variable, a constant or a path, so that all of them can be found before anything is stored.
    bool elementsAtHand = false;

    bool isPlain() const { return operation == kPlainAssignment; }
};

struct NumericForHead {
    const Expression* start = nullptr;
    const Expression* limit = nullptr;
    const Expression* step = nullptr;
    const Token* afterLimit = nullptr;
};

struct LoopVariables {
    kv::vector<Name*> names;
    const Token* iterator = nullptr; // the token after `in`
};

struct GenericForHead {
    LoopVariables variables;
    const Expression* iterator = nullptr; // only the argument when the line reads pairs(x) or ipairs(x)
    BuiltinId builtinId = BuiltinId::None;
};

struct Statement {
    kv::string text;
    uint32_t sourceLine = 0;
    ParsedLineKind kind = ParsedLineKind::Empty;
    const Expression* condition = nullptr;
    const Expression* expression = nullptr;
    kv::vector<const Expression*> returnValues; // empty unless all of them compiled
    Assignment assignment;

    kv::vector<Token> tokens;
    int32_t endLine = kNoLine;
    int32_t nextBranchLine = kNoLine;
    ForKind forKind = ForKind::Generic;
    NumericForHead numericFor;
    GenericForHead genericFor;

    // The end, for an index beyond the last token.
    const Token* tokenAt(size_t index) const {
        return index < tokens.size() ? &tokens[index] : &tokens.back();
    }
};

struct LinkedProgram : BytecodeProgram {
    explicit LinkedProgram(BytecodeProgram program) : BytecodeProgram(std::move(program)) {}
    LinkedProgram(const LinkedProgram&) = delete;
    LinkedProgram& operator=(const LinkedProgram&) = delete;
    ~LinkedProgram();

    kv::vector<Statement> statements; // one for each line
    LinkedBytecode bytecode;
    kv::vector<LinkedExpression> expressions;
    NameTable constants;                     // by the text of their tokens
    kv::weak_ptr<KorvelScript*> interpreter; // which must stop quoting these statements when they go
};

using ProgramPtr = kv::shared_ptr<LinkedProgram>;
