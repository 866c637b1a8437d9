// The choice of a routine for each kind of statement, and the kinds that are neither assignments nor loops.
#include "korvellua/runtime/statements.h"

#include "korvellua/runtime/calls.h"
#include "korvellua/runtime/conditions.h"
#include "korvellua/runtime/indexing.h"

namespace korvel::lua {
namespace {

Flow executeCall(const Stmt& statement, Environment* env, ValueList&) {
    evaluateExpression(*as<ExpressionStmt>(statement).expression, env);
    return Flow::Normal;
}

// `error(message)` or `error(message, level)`, as long as the name still stands for the library's function.
Flow executeErrorCall(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& call = as<CallExpr>(*as<ExpressionStmt>(statement).expression);
    if (!evaluateExpression(*call.callee, env).isIdenticalTo(env->interpreter.errorFunction)) {
        return executeCall(statement, env, results);
    }
    MultiValue arguments;
    evaluateExpressionList(call.arguments, env, arguments);
    results.push(arguments[0].toString());
    env->interpreter.flowLine = call.line;
    return Flow::Error;
}

Flow executeFunctionDeclaration(const Stmt& statement, Environment* env, ValueList&) {
    const auto& declaration = as<FunctionDeclarationStmt>(statement);
    const AssignTarget& target = declaration.target;
    const kv::string& name =
        target.kind == AssignTargetKind::Name ? target.name : env->interpreter.fieldFunctionName;
    assignTarget(target, makeScriptFunction(name, *declaration.function, env), env);
    return Flow::Normal;
}

// A scope that is not folded makes its environment in a frame of its own, which the usual branch does not
// keep on the stack.
[[gnu::noinline]] Flow executeInOwnEnvironment(const ScopedBlock& block, Environment* env,
                                               ValueList& results) {
    Environment scope(*env, block.slotCount);
    return executeBlock(block, scope, results);
}

// A branch whose locals are folded into the environment around it runs there, and lets go of them as it ends.
[[gnu::always_inline]] inline Flow executeBranch(const ScopedBlock& block, Environment* env,
                                                 ValueList& results) {
    if (block.slotCount == 0) {
        return executeStatements(block.body, env, results);
    }
    if (block.isFolded) [[likely]] {
        const ScopeSlots slots(*env, block);
        return executeStatements(block.body, env, results);
    }
    return executeInOwnEnvironment(block, env, results);
}

Flow executeIf(const Stmt& statement, Environment* env, ValueList& results) {
    for (const IfStmt::Branch& branch : as<IfStmt>(statement).branches) {
        if (evaluateCondition(*branch.condition, env)) {
            return executeBranch(branch, env, results);
        }
    }
    return executeBranch(as<IfStmt>(statement).elseBody, env, results);
}

using BodyRunner = Flow(const Block& body, Environment* env, ValueList& results);

[[gnu::always_inline]] inline Flow executeBodyInPlace(const Block& body, Environment* env,
                                                      ValueList& results) {
    return executeStatements(body, env, results);
}

// The statements of a branch, run out of line by an `if` whose routine holds its comparison, so that the
// branch runs after that routine's frame has gone, and a recursion through the branch takes no more stack.
[[gnu::noinline]] Flow executeBodyOutOfLine(const Block& body, Environment* env, ValueList& results) {
    return executeStatements(body, env, results);
}

// The usual `if`: one condition, and branches that declare no local, so there is no list of them to walk.
template <bool kHasElse, typename Condition, BodyRunner* kRun>
Flow executeSimpleIf(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& choice = as<IfStmt>(statement);
    const IfStmt::Branch& branch = choice.branches.front();
    if (Condition::truth(*branch.condition, env)) {
        return kRun(branch.body, env, results);
    }
    return kHasElse ? kRun(choice.elseBody.body, env, results) : Flow::Normal;
}

// One condition, with a branch that declares locals.
Flow executeIfWithLocals(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& choice = as<IfStmt>(statement);
    const IfStmt::Branch& branch = choice.branches.front();
    return executeBranch(evaluateCondition(*branch.condition, env) ? branch : choice.elseBody, env, results);
}

// Whether a condition asks if a local of the environment at hand equals a literal, as `op == "add"` does.
bool comparesLocalWithLiteral(const Expr& condition) {
    if (condition.kind != ExprKind::Binary || as<BinaryExpr>(condition).op != TokenKind::Equal) {
        return false;
    }
    const auto& comparison = as<BinaryExpr>(condition);
    return isFrameLocal(*comparison.left) && comparison.right->kind == ExprKind::Literal;
}

// A chain of `elseif`s each of which asks whether a local equals a literal, as a dispatch on a name does.
// Each test is made here, rather than asked of its evaluator: nothing it reads can call or fail.
Flow executeEqualityChain(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& choice = as<IfStmt>(statement);
    const ScopedBlock* chosen = &choice.elseBody;
    for (const IfStmt::Branch& branch : choice.branches) {
        const auto& comparison = as<BinaryExpr>(*branch.condition);
        const Value& local = env->slots[as<VariableExpr>(*comparison.left).localSlot];
        const Value& literal = as<LiteralExpr>(*comparison.right).value;
        const bool equal = literal.isString() ? local.isString() && local.string() == literal.string()
                                              : valuesEqual(local, literal);
        if (equal) {
            chosen = &branch;
            break;
        }
    }
    return executeBranch(*chosen, env, results);
}

Executor* chooseIf(const IfStmt& choice) {
    if (choice.branches.size() > 1 &&
        std::all_of(choice.branches.begin(), choice.branches.end(), [](const IfStmt::Branch& branch) {
            return comparesLocalWithLiteral(*branch.condition);
        })) {
        return executeEqualityChain;
    }
    if (choice.branches.size() != 1) {
        return executeIf;
    }
    if (choice.branches.front().slotCount != 0 || choice.elseBody.slotCount != 0) {
        return executeIfWithLocals;
    }
    const bool hasElse = !choice.elseBody.body.empty();
    return forCondition<true>(
        *choice.branches.front().condition, [&]<typename Condition>(Condition) -> Executor* {
            constexpr BodyRunner* kRun =
                std::is_same_v<Condition, AnyCondition> ? executeBodyInPlace : executeBodyOutOfLine;
            return hasElse ? executeSimpleIf<true, Condition, kRun> : executeSimpleIf<false, Condition, kRun>;
        });
}

template <typename Source>
Flow returnOne(const Stmt& statement, Environment* env, ValueList& results) {
    results.pushMade([&] { return Source::value(*as<ReturnStmt>(statement).values.front(), env); });
    return Flow::Return;
}

Flow returnList(const Stmt& statement, Environment* env, ValueList& results) {
    evaluateExpressionList(as<ReturnStmt>(statement).values, env, results);
    return Flow::Return;
}

Flow executeBreak(const Stmt& statement, Environment* env, ValueList&) {
    env->interpreter.flowLine = statement.line;
    return Flow::Break;
}

Executor* chooseCallStatement(const CallExpr& call) {
    const auto callee = asExpr<VariableExpr>(call.callee);
    const size_t count = call.arguments.size();
    const bool hasErrorArguments =
        (count == 1 || count == 2) && call.arguments.back()->kind != ExprKind::Call;
    return callee && callee->name == "error" && hasErrorArguments ? executeErrorCall : executeCall;
}

Executor* chooseReturn(const ExprList& values) {
    if (values.size() != 1 || values.front()->kind == ExprKind::Call) {
        return returnList;
    }
    const auto returning = []<typename Source>(Source) -> Executor* { return returnOne<Source>; };
    return forLocalTableRead(*values.front(), returning,
                             [&] { return forValue(*values.front(), returning); });
}

} // namespace

void throwFlow(Flow flow, const LuaVM::Impl& interpreter, ValueList& results) {
    if (flow == Flow::Break) {
        throw BreakSignal{interpreter.flowLine};
    }
    failRuntime(interpreter.flowLine, results.pop().string());
}

Flow executeCapturable(const ScopedBlock& block, Environment& prepared, ValueList& results) {
    const SharedScope shared(prepared.interpreter, requireSharedEnvironment(prepared.parentPointer));
    shared->slots.pushMoved(prepared.slots);
    return executeStatements(block.body, shared.get(), results);
}

Executor* chooseExecutor(const Stmt& statement) {
    switch (statement.kind) {
    case StmtKind::Expression:
        return chooseCallStatement(as<CallExpr>(*as<ExpressionStmt>(statement).expression));
    case StmtKind::Assignment:
        return chooseAssignment(as<AssignmentStmt>(statement));
    case StmtKind::FunctionDeclaration:
        return executeFunctionDeclaration;
    case StmtKind::If:
        return chooseIf(as<IfStmt>(statement));
    case StmtKind::While:
        return chooseWhile(as<WhileStmt>(statement));
    case StmtKind::NumericFor:
        return executeNumericFor;
    case StmtKind::GenericFor:
        return chooseGenericFor(as<GenericForStmt>(statement));
    case StmtKind::Return:
        return chooseReturn(as<ReturnStmt>(statement).values);
    case StmtKind::Break:
        return executeBreak;
    }
    failRuntime(statement.line, "unsupported statement");
}

} // namespace korvel::lua
