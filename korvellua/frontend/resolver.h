// Gives every local variable a slot in the environment of its scope, and notes in each use of it how many
// environments out that slot lies. A branch or a `while` body that declares no local has no scope. A block's
// scope where no function is written is folded: it has no environment of its own, and its locals take slots
// of the enclosing environment, be it a block's, a function's frame or the chunk's, after those in use when
// it begins. So a loop neither makes an environment nor puts the variables around it further away, and most
// locals of a function lie in its frame.
#pragma once

#include "korvellua/frontend/syntax_tree.h"
#include "runtime/support/unordered_map.h"

namespace korvel::lua {

class Resolver {
public:
    explicit Resolver(const kv::string& chunkName) : chunkName(chunkName) {}

    // Returns the number of slots of the chunk's own scope.
    uint32_t resolveChunk(const Block& statements);

private:
    struct Scope {
        kv::unordered_map<kv::string, uint32_t> names;
        uint32_t firstSlot = 0;
        uint32_t nextSlot = 0;
        uint32_t slotsReached = 0; // past the last slot that it or a scope folded into it has taken
        bool isFolded = false;
    };

    void beginScope();
    void beginBlockScope(ScopedBlock& block);
    uint32_t endScope();
    uint32_t declareLocal(const kv::string& name);
    bool findLocal(const kv::string& name, int32_t& depth, uint32_t& slot) const;
    void declareTarget(AssignTarget& target);

    void resolveStatements(const Block& block);
    void resolveStatement(Stmt& statement);
    void resolveLocalDeclaration(Stmt& statement);
    void resolveBlock(ScopedBlock& block);
    void resolveBlock(NumericForStmt& loop);
    void resolveBlock(GenericForStmt& loop);
    void resolveFunction(FunctionExpr& function);
    void resolveBodyAndEndScope(ScopedBlock& block);
    void resolveBody(ScopedBlock& block);
    void resolveAssignTarget(AssignTarget& target);
    void resolveExpressionList(const ExprList& expressions);
    void resolveExpression(const ExprPtr& expression);

    const kv::string chunkName;
    kv::vector<Scope> scopes; // innermost last
};

// The backstop of the passes over a parsed tree: a syntax error at the line when the stack runs low.
void requireStackForPass(const kv::string& chunkName, uint32_t line);

} // namespace korvel::lua
