// The state of one interpreter, and the evaluator that walks the syntax tree with it. A C++ exception costs
// as much as a hundred script calls, so `return` and `break` travel outwards as the status of a statement.
// Results are not handed from call to call either: each function appends them to the list where they are
// wanted.
#pragma once

#include "korvellua/frontend/syntax_tree.h"
#include "korvellua/runtime/environment.h"
#include "korvellua/runtime/errors.h"
#include "runtime/platform/streams.h"
#include "runtime/support/guards.h"

#include <optional>

namespace korvel::lua {

class Concatenation;

// Chunks and script functions running at once. It is counted so that every target stops at the same depth.
inline constexpr uint32_t kMaxCallDepth = 2500;

// How a statement or a block ended.
enum class Flow : uint8_t { Normal, Break, Return };

class LuaVM::Impl {
public:
    // interpreter.cpp
    explicit Impl(LuaVM& owner);
    ~Impl();
    static Impl& of(LuaVM& vm) { return *vm.impl; }

    uint32_t resolveGlobalSlot(const kv::string& name);
    void setGlobalValue(uint32_t slot, Value value) { globalValue(slot) = std::move(value); }
    void setGlobalValue(const kv::string& name, Value value);
    const Value& getGlobalValue(const kv::string& name) { return getGlobalValue(resolveGlobalSlot(name)); }
    const Value& getGlobalValue(uint32_t slot) const {
        return slot < globalValues.size() ? globalValues[slot] : nil;
    }

    void bindFunction(const kv::string& name, NativeFunction function);
    void bindNativeGlobal(const kv::string& name, NativeCallable native);

    // Has the file written back at the interpreter's end, should a cycle of references keep it open so long.
    void watchFile(const kv::shared_ptr<kv::fstream>& file);

    // run.cpp
    LuaResult run(const kv::string& source, const kv::string& chunkName);
    static LuaResult makeFailure(const kv::exception& error);

    // frontend/parse_script.cpp
    ParsedChunk parseScript(const kv::string& source, const kv::string& chunkName);

    // calls.cpp
    void callValue(const Value& callee, ValueSpan arguments, uint32_t line, ValueList& results);

    LuaVM* owner;

private:
    // interpreter.cpp
    Value& globalValue(uint32_t slot);

    // library/bind_defaults.cpp
    void bindDefaults();

    // run.cpp
    MultiValue executeChunk(const ParsedChunk& chunk);
    LuaResult makeSuccess(const MultiValue& values) const;
    static LuaResult makeFailure(const RuntimeError& error, const kv::string& chunkName);
    static LuaResult makeFailure(const ProtectedRuntimeError& error, const kv::string& chunkName);

    // frontend/parse_script.cpp
    void bindGlobalSlots(const Block& block, const kv::string& chunkName);
    void bindGlobalSlots(const ExprPtr& expression, const kv::string& chunkName);
    void bindGlobalSlot(VariableReference& variable);

    // evaluate.h
    Value evaluateExpression(const Expr& expression, Environment* env);
    Number evaluateNumber(const Expr& expression, Environment* env);
    bool evaluateCondition(const Expr& expression, Environment* env);
    const Value& borrow(const Expr& expression, Environment* env, Value& temporary);
    const Value& borrowBefore(const Expr& later, const Expr& expression, Environment* env, Value& temporary);
    const Value& readVariable(const VariableReference& variable, Environment* env) const;
    void evaluateExpressionList(const ExprList& expressions, Environment* env, ValueList& values);

    // expressions.cpp
    Value evaluateCompound(const Expr& expression, Environment* env);
    Number evaluateCompoundNumber(const Expr& expression, Environment* env);
    bool evaluateCompoundCondition(const Expr& expression, Environment* env);
    const Value& evaluateInto(const Expr& expression, Environment* env, Value& temporary);
    Value evaluateUnary(const UnaryExpr& unary, Environment* env);
    Value evaluateBinary(const BinaryExpr& binary, Environment* env);
    Number evaluateArithmetic(const BinaryExpr& arithmetic, Environment* env);
    bool evaluateComparison(const BinaryExpr& comparison, Environment* env);
    Value evaluateConcatenation(const BinaryExpr& concatenation, Environment* env);
    void gatherOperands(const BinaryExpr& concatenation, Environment* env, Concatenation& operands);
    Value evaluateTable(const TableExpr& constructor, Environment* env);
    Value evaluateChain(const ChainExpr& chain, Environment* env);

    // indexing.cpp
    const Value& borrowField(const FieldExpr& field, Environment* env, Value& temporary);
    const Value& borrowElement(const IndexExpr& element, Environment* env, Value& temporary);
    const Value& indexValue(const Value& object, const ConstantKey& key, uint32_t line, Value& temporary);
    const Value& indexValue(const Value& object, const Value& key, uint32_t line, Value& temporary);
    const Value& orNil(const Value* found) const { return found ? *found : nil; }
    template <typename Key>
    const Value& findStringMethod(const Key& key, uint32_t line);

    // calls.cpp
    Value evaluateCall(const CallExpr& call, Environment* env);
    void callValue(const CallExpr& call, Environment* env, ValueList& results);
    void performCall(const CallExpr& call, Environment* env, ValueList& results);
    Value evaluateMethod(const CallExpr& call, Environment* env, ValueList& arguments);
    void callHandle(const LuaFunctionHandle& handle, Environment& frame, uint32_t line, ValueList& results);
    Value makeScriptFunction(const kv::string& name, const FunctionExpr& function, Environment* env);

    // execute.h
    kv::ScopedValue<uint32_t> enterCall(uint32_t line);
    Flow executeBlock(const ScopedBlock& block, Environment& prepared, ValueList& results);
    Flow executeStatements(const Block& block, Environment* env, ValueList& results);
    Flow executeStatement(const Stmt& statement, Environment* env, ValueList& results);

    // statements.cpp
    void executeCall(const ExpressionStmt& statement, Environment* env);
    void executeAssignment(const AssignmentStmt& assignment, Environment* env);
    void executeMultipleAssignment(const AssignmentStmt& assignment, Environment* env);
    void assignConcatenation(const AssignTarget& target, const BinaryExpr& concatenation, Environment* env);
    void executeFunctionDeclaration(const FunctionDeclarationStmt& declaration, Environment* env);
    Flow executeIf(const IfStmt& statement, Environment* env, ValueList& results);
    Flow executeCapturable(const ScopedBlock& block, Environment& prepared, ValueList& results);
    void assignTarget(const AssignTarget& target, Value&& value, Environment* env);
    void assignIntoTable(const AssignTarget& target, Value&& value, Environment* env);
    Value& variableFor(const VariableReference& variable, Environment* env);
    template <typename Write>
    void withTableEntry(const AssignTarget& target, Environment* env, Write write);

    // loops.cpp
    Flow executeWhile(const WhileStmt& loop, Environment* env, ValueList& results);
    Flow executeNumericFor(const NumericForStmt& loop, Environment* env, ValueList& results);
    Flow executeGenericFor(const GenericForStmt& loop, Environment* env, ValueList& results);
    template <typename Advance>
    Flow runLoop(const ScopedBlock& loop, Environment* env, ValueList& results, Advance advance);

    kv::unordered_map<kv::string, uint32_t> globalSlots;
    kv::vector<Value> globalValues;
    std::optional<int32_t> exitCode;
    kv::vector<kv::weak_ptr<kv::fstream>> openFiles;

    uint32_t stringLibrarySlot = 0;
    uint32_t callDepth = 0;
    uint32_t breakLine = 0; // of the `break` that is on its way out
    Value chainValue;       // what the next segment of a ChainExpr starts from

    const Value nil;
    const kv::string anonymousName = "<anonymous>";
    const kv::string fieldFunctionName = "<function>";
};

FunctionPtr makeNativeFunction(const kv::string& name, NativeCallable native);

} // namespace korvel::lua
