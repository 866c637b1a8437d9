// The syntax tree, which is also the form in which a chunk runs. The parser builds it, the resolver and the
// global binding note in it where each variable lives, and the planner gives each node the routine that runs
// it. Passes over the tree switch on `kind`; nothing but destruction is virtual.
#pragma once

#include "korvellua/frontend/token.h"
#include "korvellua/runtime/table.h"
#include "korvellua/runtime/value.h"
#include "runtime/support/pointers.h"
#include "runtime/support/vector.h"

#include <utility>

namespace korvel::lua {

enum class ExprKind : uint8_t {
    Literal,
    Variable,
    Unary,
    Binary,
    Table,
    Field,
    Index,
    Call,
    Function,
    Chain
};

enum class StmtKind : uint8_t {
    Expression,
    Assignment,
    FunctionDeclaration,
    If,
    While,
    NumericFor,
    GenericFor,
    Return,
    Break,
};

class ValueList;
enum class Flow : uint8_t;
struct AssignTarget;
struct Expr;
struct Stmt;

using Executor = Flow(const Stmt& statement, Environment* env, ValueList& results);
using Writer = void(const AssignTarget& target, Value&& value, Environment* env);

// The routines that answer for one node: its value, its number, its truth, or a look at its value where that
// already lies. A node keeps its own copy, so that asking costs one load fewer than going through a table.
struct Evaluator {
    Value (*value)(const Expr&, Environment*) = nullptr;
    Number (*number)(const Expr&, Environment*) = nullptr;
    bool (*truth)(const Expr&, Environment*) = nullptr;
    const Value& (*borrow)(const Expr&, Environment*, Value& temporary) = nullptr;
};

struct Expr {
    Expr(ExprKind kind, uint32_t line) : kind(kind), line(line) {}
    virtual ~Expr() = default;

    const ExprKind kind;
    // Cleared by the resolver where it finds no call: evaluating such an expression changes nothing.
    bool mayCall = true;
    const uint32_t line;
    Evaluator evaluator;
};

struct Stmt {
    Stmt(StmtKind kind, uint32_t line) : kind(kind), line(line) {}
    virtual ~Stmt() = default;

    const StmtKind kind;
    const uint32_t line;
    Executor* executor = nullptr;
};

using ExprPtr = kv::shared_ptr<Expr>;
using StmtPtr = kv::shared_ptr<Stmt>;
using ExprList = kv::vector<ExprPtr>;
using Block = kv::vector<StmtPtr>;

// The base of the node class for one kind.
template <typename Base, auto Kind>
struct Node : Base {
    static constexpr auto kKind = Kind;
    explicit Node(uint32_t line) : Base(Kind, line) {}
};

// The node as the class that its kind names.
template <typename T, typename Base>
T& as(Base& node) {
    return static_cast<T&>(node);
}

template <typename T, typename Base>
const T& as(const Base& node) {
    return static_cast<const T&>(node);
}

// The node as a T, or an empty pointer if it is none.
template <typename T>
kv::shared_ptr<T> asExpr(const ExprPtr& expression) {
    return expression && expression->kind == T::kKind ? kv::shared_ptr<T>::sharing(as<T>(*expression))
                                                      : nullptr;
}

// A name and the place where its value lives: a slot of an enclosing environment, or a global slot.
struct VariableReference {
    kv::string name;
    int32_t localDepth = -1; // environments out from the current one; -1 for a global
    uint32_t localSlot = 0;
    bool isGlobal = false;
    uint32_t globalSlot = 0;
};

// Statements with a scope of their own, and so with an environment of their own when they run. A branch or a
// `while` body that declares no local has neither: its `slotCount` is 0, and it runs in the enclosing one.
// A scope that holds no function is folded into the environment around it: its locals take the slots from
// `firstSlot` on, which it lets go of when it ends.
struct ScopedBlock {
    Block body;
    uint32_t slotCount = 0;
    uint32_t firstSlot = 0;
    bool usesStackEnvironment = false; // no function inside could capture the environment
    bool holdsFunction = true;         // a function is written somewhere in the body
    bool isFolded = false;
};

struct LiteralExpr : Node<Expr, ExprKind::Literal> {
    LiteralExpr(Value value, uint32_t line) : Node(line), value(std::move(value)) {}

    Value value;
};

struct VariableExpr : Node<Expr, ExprKind::Variable>, VariableReference {
    VariableExpr(const kv::string& name, uint32_t line) : Node(line), VariableReference{name} {}
};

struct UnaryExpr : Node<Expr, ExprKind::Unary> {
    UnaryExpr(TokenKind op, ExprPtr operand, uint32_t line)
        : Node(line), op(op), operand(std::move(operand)) {}

    TokenKind op;
    ExprPtr operand;
};

struct BinaryExpr : Node<Expr, ExprKind::Binary> {
    BinaryExpr(ExprPtr left, TokenKind op, ExprPtr right, uint32_t line)
        : Node(line), left(std::move(left)), op(op), right(std::move(right)) {}

    ExprPtr left;
    TokenKind op;
    ExprPtr right;
};

inline bool isLocalVariable(const Expr& expression) {
    return expression.kind == ExprKind::Variable && as<VariableExpr>(expression).localDepth >= 0;
}

inline bool isArithmetic(const Expr& expression) {
    return expression.kind == ExprKind::Binary && as<BinaryExpr>(expression).op >= TokenKind::Plus &&
           as<BinaryExpr>(expression).op <= TokenKind::Percent;
}

inline bool isConcatenation(const Expr& expression) {
    return expression.kind == ExprKind::Binary && as<BinaryExpr>(expression).op == TokenKind::DotDot;
}

enum class TableFieldKind : uint8_t { Positional, Named, Keyed };

struct TableExpr : Node<Expr, ExprKind::Table> {
    using Node::Node;

    struct Field {
        TableFieldKind kind = TableFieldKind::Positional;
        TableKey name;
        ExprPtr key;
        ExprPtr value;
        uint32_t line = 0;
    };

    kv::vector<Field> fields;
    uint32_t positionalCount = 0;
    uint32_t namedCount = 0;
};

struct FieldExpr : Node<Expr, ExprKind::Field> {
    FieldExpr(ExprPtr object, const kv::string& name, uint32_t line)
        : Node(line), object(std::move(object)), constantKey(name) {}

    const kv::string& name() const { return constantKey.key.value().string(); }

    ExprPtr object;
    ConstantKey constantKey;
};

struct IndexExpr : Node<Expr, ExprKind::Index> {
    IndexExpr(ExprPtr object, ExprPtr key, uint32_t line)
        : Node(line), object(std::move(object)), key(std::move(key)) {
        constantKeyValid =
            this->key->kind == ExprKind::Literal && as<LiteralExpr>(*this->key).value.isString();
        if (constantKeyValid) {
            constantKey = ConstantKey(as<LiteralExpr>(*this->key).value.string());
        }
    }

    ExprPtr object;
    ExprPtr key;
    bool constantKeyValid; // only for a string: any other literal is as quick to use as it stands
    ConstantKey constantKey;
};

// Exactly one of `callee` and `receiver` is set; the second makes it a method call.
struct CallExpr : Node<Expr, ExprKind::Call> {
    using Node::Node;

    ExprPtr callee;
    ExprList arguments;
    ExprPtr receiver;
    ConstantKey methodName;
    // Cleared by the resolver where no argument can call anything.
    bool argumentsMayCall = true;
};

struct FunctionExpr : Node<Expr, ExprKind::Function>, ScopedBlock {
    using Node::Node;

    kv::vector<kv::string> parameters;
    // The value of a body that is only `return value`, in a stack environment: a call for one value then
    // evaluates it in the frame, with no list of results. Set by the resolver.
    const Expr* onlyResult = nullptr;
};

// The start of a long chain such as `a + b + ...` or `a.b.c...`, which as one left-leaning tree would be too
// tall to walk. It is cut into segments, and each continues from the value of the one before: its leftmost
// leaf is a chain of no segments, which stands for that value.
struct ChainExpr : Node<Expr, ExprKind::Chain> {
    using Node::Node;

    ExprList segments;
};

enum class AssignTargetKind : uint8_t { Name, Field, Index };

// `name` is the variable of a Name target and the field of a Field target.
struct AssignTarget : VariableReference {
    AssignTargetKind kind = AssignTargetKind::Name;
    ExprPtr object;
    ExprPtr key;
    uint32_t line = 1;
    ConstantKey constantKey; // of a Field target
    Writer* writer = nullptr;
};

struct ExpressionStmt : Node<Stmt, StmtKind::Expression> {
    using Node::Node;

    ExprPtr expression; // always a call
};

struct AssignmentStmt : Node<Stmt, StmtKind::Assignment> {
    AssignmentStmt(bool isLocal, uint32_t line) : Node(line), isLocal(isLocal) {
        targets.reserve(1); // a target is large, and most assignments have no second
    }

    bool isLocal;
    kv::vector<AssignTarget> targets;
    ExprList values;
};

struct FunctionDeclarationStmt : Node<Stmt, StmtKind::FunctionDeclaration> {
    using Node::Node;

    bool isLocal = false;
    AssignTarget target;
    kv::shared_ptr<FunctionExpr> function;
};

struct IfStmt : Node<Stmt, StmtKind::If> {
    using Node::Node;

    struct Branch : ScopedBlock {
        ExprPtr condition;
    };

    kv::vector<Branch> branches;
    ScopedBlock elseBody;
};

struct WhileStmt : Node<Stmt, StmtKind::While>, ScopedBlock {
    using Node::Node;

    ExprPtr condition;
};

struct NumericForStmt : Node<Stmt, StmtKind::NumericFor>, ScopedBlock {
    using Node::Node;

    kv::string variable;
    ExprPtr start;
    ExprPtr limit;
    ExprPtr step; // may be empty
    uint32_t variableSlot = 0;
};

struct GenericForStmt : Node<Stmt, StmtKind::GenericFor>, ScopedBlock {
    using Node::Node;

    kv::vector<kv::string> variables;
    ExprList iterators;
    kv::vector<uint32_t> variableSlots;
};

struct ReturnStmt : Node<Stmt, StmtKind::Return> {
    using Node::Node;

    ExprList values;
};

struct BreakStmt : Node<Stmt, StmtKind::Break> {
    using Node::Node;
};

struct ParsedChunk {
    Block statements;
    uint32_t slotCount = 0;
};

} // namespace korvel::lua
