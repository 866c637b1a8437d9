// The parts of each node in source order, for the passes that treat most kinds of node alike.
#pragma once

#include "korvellua/frontend/syntax_tree.h"

#include <initializer_list>

namespace korvel::lua {

// The operands of `a .. b .. c`. They hang to the right, and there may be too many to recurse over.
template <typename Visit>
void forEachConcatenated(const BinaryExpr& concatenation, Visit&& visit) {
    const BinaryExpr* link = &concatenation;
    for (; isConcatenation(*link->right); link = &as<BinaryExpr>(*link->right)) {
        visit(link->left);
    }
    visit(link->left);
    visit(link->right);
}

// Visits those of the expressions that are present.
template <typename Visit, typename... Expressions>
void visitPresent(Visit& visit, const Expressions&... expressions) {
    for (const ExprPtr* expression : {&expressions...}) {
        if (*expression) {
            visit(*expression);
        }
    }
}

template <typename Visit>
void visitAll(Visit& visit, const ExprList& expressions) {
    for (const ExprPtr& expression : expressions) {
        visit(expression);
    }
}

// The expressions directly below one. The body of a function is not among them.
template <typename Visit>
void forEachOperand(const Expr& expression, Visit&& visit) {
    switch (expression.kind) {
    case ExprKind::Literal:
    case ExprKind::Variable:
    case ExprKind::Function:
        return;
    case ExprKind::Unary:
        return visit(as<UnaryExpr>(expression).operand);
    case ExprKind::Binary: {
        const auto& binary = as<BinaryExpr>(expression);
        return isConcatenation(binary) ? forEachConcatenated(binary, visit)
                                       : visitPresent(visit, binary.left, binary.right);
    }
    case ExprKind::Table:
        for (const TableExpr::Field& field : as<TableExpr>(expression).fields) {
            visitPresent(visit, field.key, field.value);
        }
        return;
    case ExprKind::Field:
        return visit(as<FieldExpr>(expression).object);
    case ExprKind::Index:
        return visitPresent(visit, as<IndexExpr>(expression).object, as<IndexExpr>(expression).key);
    case ExprKind::Call:
        visitPresent(visit, as<CallExpr>(expression).receiver, as<CallExpr>(expression).callee);
        return visitAll(visit, as<CallExpr>(expression).arguments);
    case ExprKind::Chain:
        return visitAll(visit, as<ChainExpr>(expression).segments);
    }
}

// The parts directly below a statement: `visit` takes an ExprPtr, an AssignTarget, a nested ScopedBlock or
// the FunctionExpr of a declaration.
template <typename Visit>
void forEachPart(Stmt& statement, Visit&& visit) {
    switch (statement.kind) {
    case StmtKind::Expression:
        return visit(as<ExpressionStmt>(statement).expression);
    case StmtKind::Assignment:
        for (AssignTarget& target : as<AssignmentStmt>(statement).targets) {
            visit(target);
        }
        return visitAll(visit, as<AssignmentStmt>(statement).values);
    case StmtKind::FunctionDeclaration:
        visit(as<FunctionDeclarationStmt>(statement).target);
        return visit(*as<FunctionDeclarationStmt>(statement).function);
    case StmtKind::If:
        for (IfStmt::Branch& branch : as<IfStmt>(statement).branches) {
            visit(branch.condition);
            visit(branch);
        }
        if (!as<IfStmt>(statement).elseBody.body.empty()) {
            visit(as<IfStmt>(statement).elseBody);
        }
        return;
    case StmtKind::While:
        visit(as<WhileStmt>(statement).condition);
        return visit(as<WhileStmt>(statement));
    case StmtKind::NumericFor: {
        auto& loop = as<NumericForStmt>(statement);
        visitPresent(visit, loop.start, loop.limit, loop.step);
        return visit(loop);
    }
    case StmtKind::GenericFor:
        visitAll(visit, as<GenericForStmt>(statement).iterators);
        return visit(as<GenericForStmt>(statement));
    case StmtKind::Return:
        return visitAll(visit, as<ReturnStmt>(statement).values);
    case StmtKind::Break:
        return;
    }
}

// A visitor made of one lambda for each kind of part.
template <typename... Cases>
struct PartVisitor : Cases... {
    using Cases::operator()...;
};

template <typename... Cases>
PartVisitor(Cases...) -> PartVisitor<Cases...>;

} // namespace korvel::lua
