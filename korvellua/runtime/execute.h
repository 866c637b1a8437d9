// The dispatch over statements. It is inline, so that a function body, a branch and a loop each run their
// statements without a call in between. The values of a `return` are appended to `results`.
#pragma once

#include "korvellua/runtime/evaluate.h"

namespace korvel::lua {

[[gnu::always_inline]] inline kv::ScopedValue<uint32_t> LuaVM::Impl::enterCall(uint32_t line) {
    if (callDepth >= kMaxCallDepth) {
        failStackOverflow(line);
    }
    return {callDepth, callDepth + 1};
}

[[gnu::always_inline]] inline Flow LuaVM::Impl::executeStatement(const Stmt& statement, Environment* env,
                                                                 ValueList& results) {
    switch (statement.kind) {
    case StmtKind::Expression:
        executeCall(as<ExpressionStmt>(statement), env);
        return Flow::Normal;
    case StmtKind::Assignment:
        executeAssignment(as<AssignmentStmt>(statement), env);
        return Flow::Normal;
    case StmtKind::FunctionDeclaration:
        executeFunctionDeclaration(as<FunctionDeclarationStmt>(statement), env);
        return Flow::Normal;
    case StmtKind::If:
        return executeIf(as<IfStmt>(statement), env, results);
    case StmtKind::While:
        return executeWhile(as<WhileStmt>(statement), env, results);
    case StmtKind::NumericFor:
        return executeNumericFor(as<NumericForStmt>(statement), env, results);
    case StmtKind::GenericFor:
        return executeGenericFor(as<GenericForStmt>(statement), env, results);
    case StmtKind::Return:
        evaluateExpressionList(as<ReturnStmt>(statement).values, env, results);
        return Flow::Return;
    case StmtKind::Break:
        breakLine = statement.line;
        return Flow::Break;
    }
    __builtin_unreachable();
}

[[gnu::always_inline]] inline Flow LuaVM::Impl::executeStatements(const Block& block, Environment* env,
                                                                  ValueList& results) {
    for (const StmtPtr& statement : block) {
        if (const Flow flow = executeStatement(*statement, env, results); flow != Flow::Normal) {
            return flow;
        }
    }
    return Flow::Normal;
}

// Runs a block in the stack environment that was prepared for it. If a closure could capture that, its slots
// move to a shared one first; in a loop, each pass thus gives its closures variables of their own.
[[gnu::always_inline]] inline Flow LuaVM::Impl::executeBlock(const ScopedBlock& block, Environment& prepared,
                                                             ValueList& results) {
    return block.usesStackEnvironment ? executeStatements(block.body, &prepared, results)
                                      : executeCapturable(block, prepared, results);
}

} // namespace korvel::lua
