/*
 * Resolves the tree in source order with a stack of scopes. A declaration takes the next slot of
 * the top scope; a use searches the stack outwards and has the depth and slot written into its
 * node, or keeps its depth of -1 if no scope knows the name. Statements, blocks, functions and
 * expressions call one another recursively, and each scope opened is closed again once its body is
 * done. A body is resolved before it is searched for functions, since that search relies on the
 * flags of the blocks nested in it.
 */
#include "korvellua/frontend/resolver.h"

#include "korvellua/frontend/parser.h"
#include "korvellua/frontend/tree_walk.h"
#include "runtime/support/stack_guard.h"

namespace korvel::lua {
namespace {

// Looks at the statement itself only. A local inside a nested block belongs to that block's scope.
bool declaresLocal(const StmtPtr& statement) {
    if (statement->kind == StmtKind::FunctionDeclaration) {
        return as<FunctionDeclarationStmt>(*statement).isLocal;
    }
    return statement->kind == StmtKind::Assignment && as<AssignmentStmt>(*statement).isLocal;
}

// Yes is always a safe answer, and the one given for a tree too tall to search.
bool expressionContainsFunction(const ExprPtr& expression) {
    if (!expression) {
        return false;
    }
    // When the stack runs low, `found` is already true, and the test in the lambda then stops any
    // further descent.
    bool found = expression->kind == ExprKind::Function || kv::stackExhausted();
    forEachOperand(*expression,
                   [&](const ExprPtr& operand) { found = found || expressionContainsFunction(operand); });
    return found;
}

// Nested blocks have been resolved by now and know their own answer, so no statement is searched twice.
bool blockContainsFunction(const Block& block) {
    bool found = false;
    // A function is also a ScopedBlock and needs a handler of its own. One with no function inside
    // it has `usesStackEnvironment` set, so the handler for blocks would take it for no function
    // at all.
    const PartVisitor search{
        [&](const ExprPtr& expression) { found |= expressionContainsFunction(expression); },
        [&](const AssignTarget& target) {
            found |= expressionContainsFunction(target.object) || expressionContainsFunction(target.key);
        },
        [&](const ScopedBlock& nested) { found |= !nested.usesStackEnvironment; },
        [&](const FunctionExpr&) { found = true; },
    };
    for (const StmtPtr& statement : block) {
        forEachPart(*statement, search);
    }
    return found;
}

// The one value of a body that is only `return value`, if its environment lives on the stack.
const Expr* onlyReturnedValue(const FunctionExpr& function) {
    // The flag must be settled by now, so this is asked only after the body has been resolved.
    // `return x` gives the node of `x`, while `return` and `return a, b` give null. The pointer
    // does not own the node; the body does.
    if (!function.usesStackEnvironment || function.body.size() != 1 ||
        function.body.front()->kind != StmtKind::Return) {
        return nullptr;
    }
    const ExprList& values = as<ReturnStmt>(*function.body.front()).values;
    return values.size() == 1 ? values.front().get() : nullptr;
}

} // namespace

void requireStackForPass(const kv::string& chunkName, uint32_t line) {
    if (kv::stackExhausted()) {
        // Nodes keep a line but no column, hence the 1.
        failParse(chunkName, line, 1, kSourceTooDeep);
    }
}

uint32_t Resolver::resolveChunk(const Block& statements) {
    beginScope();
    resolveStatements(statements);
    return endScope();
}

void Resolver::beginScope() {
    scopes.emplace_back();
}

void Resolver::beginBlockScope(ScopedBlock& block) {
    const Scope& enclosing = scopes.back();
    Scope scope;
    if (!block.holdsFunction) {
        scope.isFolded = true;
        // With 2 slots in use around it, a folded block with two locals takes slots 2 and 3. The
        // enclosing `nextSlot` stays at 2, so the next block beside it uses the same slots again.
        // An unfolded scope starts from 0.
        scope.firstSlot = scope.nextSlot = scope.slotsReached = enclosing.nextSlot;
    }
    block.isFolded = scope.isFolded;
    block.firstSlot = scope.firstSlot;
    scopes.push_back(std::move(scope));
}

// The slots of the scope: for a folded one, those from its first on that it and the scopes in it took.
uint32_t Resolver::endScope() {
    const Scope& scope = scopes.back();
    // Everything needed is copied out first, because `pop_back` ends the life of the scope that
    // the reference names.
    const uint32_t slotCount = scope.slotsReached - scope.firstSlot;
    const uint32_t reached = scope.slotsReached;
    const bool wasFolded = scope.isFolded;
    scopes.pop_back();
    if (wasFolded) {
        // The enclosing environment must have room for the slots of its folded blocks. Two blocks
        // side by side that each use slots 2 and 3 raise its count to 4, not 6. A folded scope
        // always has one around it, so the stack is not empty here.
        scopes.back().slotsReached = std::max(scopes.back().slotsReached, reached);
    }
    return slotCount;
}

uint32_t Resolver::declareLocal(const kv::string& name) {
    Scope& scope = scopes.back();
    // A second declaration of the same name takes a new slot and hides the first, while uses
    // already resolved keep the old one.
    scope.names[name] = scope.nextSlot;
    scope.slotsReached = std::max(scope.slotsReached, scope.nextSlot + 1);
    return scope.nextSlot++;
}

// A folded scope shares the environment of the scope around it, so only the others count towards the depth.
bool Resolver::findLocal(const kv::string& name, int32_t& depth, uint32_t& slot) const {
    // Searching from the innermost scope out makes an inner name hide an outer one. From a folded
    // loop in a function, a local of the chunk has depth 1: the loop adds 0 and the function 1. On
    // failure, `depth` and `slot` are left untouched.
    int32_t passed = 0;
    for (size_t index = scopes.size(); index-- > 0;) {
        const Scope& scope = scopes[index];
        if (const auto found = scope.names.find(name); found != scope.names.end()) {
            depth = passed;
            slot = found->second;
            return true;
        }
        passed += scope.isFolded ? 0 : 1;
    }
    return false;
}

void Resolver::declareTarget(AssignTarget& target) {
    target.localDepth = 0;
    target.localSlot = declareLocal(target.name);
}

void Resolver::resolveStatements(const Block& block) {
    for (const StmtPtr& statement : block) {
        requireStackForPass(chunkName, statement->line);
        if (declaresLocal(statement)) {
            resolveLocalDeclaration(*statement);
        } else {
            resolveStatement(*statement);
        }
    }
}

// A local function can see its own name; the values of other local declarations cannot.
void Resolver::resolveLocalDeclaration(Stmt& statement) {
    if (statement.kind == StmtKind::FunctionDeclaration) {
        auto& declaration = as<FunctionDeclarationStmt>(statement);
        declareTarget(declaration.target);
        resolveFunction(*declaration.function);
        return;
    }
    auto& declaration = as<AssignmentStmt>(statement);
    // Values come before names, so in `local x = x` the right side means an outer `x` or a global.
    resolveExpressionList(declaration.values);
    for (AssignTarget& target : declaration.targets) {
        declareTarget(target);
    }
}

void Resolver::resolveStatement(Stmt& statement) {
    // The loop handlers are separate because loops always need a scope for their variables, even
    // if the body declares no local.
    forEachPart(statement, PartVisitor{
                               [&](const ExprPtr& expression) { resolveExpression(expression); },
                               [&](AssignTarget& target) { resolveAssignTarget(target); },
                               [&](ScopedBlock& block) { resolveBlock(block); },
                               [&](NumericForStmt& loop) { resolveBlock(loop); },
                               [&](GenericForStmt& loop) { resolveBlock(loop); },
                               [&](FunctionExpr& function) { resolveFunction(function); },
                           });
}

void Resolver::resolveBlock(ScopedBlock& block) {
    if (std::any_of(block.body.begin(), block.body.end(), declaresLocal)) {
        beginBlockScope(block);
        resolveBodyAndEndScope(block);
    } else {
        // No scope is opened, so `slotCount` stays 0 and names in the body get the same depth as
        // outside it. The stack flag is still set, since the block around this one reads it.
        resolveBody(block);
    }
}

void Resolver::resolveBlock(NumericForStmt& loop) {
    beginBlockScope(loop);
    loop.variableSlot = declareLocal(loop.variable);
    resolveBodyAndEndScope(loop);
}

void Resolver::resolveBlock(GenericForStmt& loop) {
    beginBlockScope(loop);
    for (const kv::string& variable : loop.variables) {
        // The slots are appended, so a tree must be resolved only once.
        loop.variableSlots.push_back(declareLocal(variable));
    }
    resolveBodyAndEndScope(loop);
}

void Resolver::resolveFunction(FunctionExpr& function) {
    // A function always gets an unfolded scope. Its parameters take the slots from 0 on, and
    // locals outside it lie one environment further away.
    beginScope();
    for (const kv::string& parameter : function.parameters) {
        declareLocal(parameter);
    }
    resolveBodyAndEndScope(function);
    function.onlyResult = onlyReturnedValue(function);
}

void Resolver::resolveBodyAndEndScope(ScopedBlock& block) {
    resolveBody(block);
    block.slotCount = endScope();
}

void Resolver::resolveBody(ScopedBlock& block) {
    resolveStatements(block.body);
    block.usesStackEnvironment = !blockContainsFunction(block.body);
}

void Resolver::resolveAssignTarget(AssignTarget& target) {
    // The name of a Field target is a key and not a variable, and looking it up could wrongly
    // match a local.
    if (target.kind == AssignTargetKind::Name) {
        findLocal(target.name, target.localDepth, target.localSlot);
    }
    resolveExpression(target.object);
    resolveExpression(target.key);
}

void Resolver::resolveExpressionList(const ExprList& expressions) {
    for (const ExprPtr& expression : expressions) {
        resolveExpression(expression);
    }
}

void Resolver::resolveExpression(const ExprPtr& expression) {
    if (!expression) {
        return;
    }
    requireStackForPass(chunkName, expression->line);
    if (expression->kind == ExprKind::Variable) {
        auto& variable = as<VariableExpr>(*expression);
        findLocal(variable.name, variable.localDepth, variable.localSlot);
    } else if (expression->kind == ExprKind::Function) {
        resolveFunction(as<FunctionExpr>(*expression));
    }
    // Starts from the node's own kind and then gathers from the operands: in `a + f(1)` the sum is
    // marked because of `f(1)`, while `a` and `1` are cleared.
    expression->mayCall = expression->kind == ExprKind::Call;
    forEachOperand(*expression, [&](const ExprPtr& operand) {
        resolveExpression(operand);
        expression->mayCall |= operand->mayCall;
    });
    // This has to follow the operands, whose flags are final only now. It is false for `f(1)` and
    // true for `f(g())`, though both calls have `mayCall` set.
    if (expression->kind == ExprKind::Call) {
        auto& call = as<CallExpr>(*expression);
        call.argumentsMayCall = std::any_of(call.arguments.begin(), call.arguments.end(),
                                            [](const ExprPtr& argument) { return argument->mayCall; });
    }
}

} // namespace korvel::lua
