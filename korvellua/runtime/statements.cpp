// The choice of a routine for each kind of statement, and the kinds that are neither assignments nor loops.
#include "korvellua/runtime/statements.h"

#include "korvellua/runtime/calls.h"
#include "korvellua/runtime/indexing.h"
#include "korvellua/runtime/operands.h"
#include "korvellua/runtime/operators.h"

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

// A condition asked of its evaluator.
struct AnyCondition {
    [[gnu::always_inline]] static bool truth(const Expr& condition, Environment* env) {
        return evaluateCondition(condition, env);
    }
};

// A comparison of a local of the environment at hand or of arithmetic with such a local or a literal, as most
// conditions are, made part of the routine of the statement that asks it.
template <TokenKind op, typename Left, typename Right>
struct InlineComparison {
    [[gnu::always_inline]] static bool truth(const Expr& condition, Environment* env) {
        return compareOperands<op, Left, Right>(as<BinaryExpr>(condition), env);
    }
};

// Calls `choose` with the form of the condition.
template <typename Choose>
Executor* forCondition(const Expr& condition, Choose choose) {
    const bool isComparison = condition.kind == ExprKind::Binary && !isArithmetic(condition) &&
                              as<BinaryExpr>(condition).op >= TokenKind::Equal &&
                              as<BinaryExpr>(condition).op <= TokenKind::GreaterEqual;
    if (!isComparison || as<BinaryExpr>(condition).right->mayCall) {
        return choose(AnyCondition());
    }
    const auto& comparison = as<BinaryExpr>(condition);
    const Expr& left = *comparison.left;
    const Expr& right = *comparison.right;
    const auto withOperator = [&]<TokenKind op>(std::integral_constant<TokenKind, op>) {
        const auto withLeft = [&]<typename Left>(Left) {
            return forNearOperand(
                right, [&]<typename Right>(Right) { return choose(InlineComparison<op, Left, Right>()); },
                [&] { return choose(AnyCondition()); });
        };
        if (isFrameLocal(left)) {
            return withLeft(FrameLocalOperand());
        }
        return isArithmetic(left) ? withLeft(ArithmeticOperand()) : choose(AnyCondition());
    };
    switch (comparison.op) {
    case TokenKind::Equal:
        return withOperator(std::integral_constant<TokenKind, TokenKind::Equal>());
    case TokenKind::NotEqual:
        return withOperator(std::integral_constant<TokenKind, TokenKind::NotEqual>());
    case TokenKind::Less:
        return withOperator(std::integral_constant<TokenKind, TokenKind::Less>());
    case TokenKind::LessEqual:
        return withOperator(std::integral_constant<TokenKind, TokenKind::LessEqual>());
    case TokenKind::Greater:
        return withOperator(std::integral_constant<TokenKind, TokenKind::Greater>());
    default:
        return withOperator(std::integral_constant<TokenKind, TokenKind::GreaterEqual>());
    }
}

// The usual `if`: one condition, and branches that declare no local, so there is no list of them to walk.
template <bool kHasElse, typename Condition>
Flow executeSimpleIf(const Stmt& statement, Environment* env, ValueList& results) {
    const auto& choice = as<IfStmt>(statement);
    const IfStmt::Branch& branch = choice.branches.front();
    if (Condition::truth(*branch.condition, env)) {
        return executeStatements(branch.body, env, results);
    }
    return kHasElse ? executeStatements(choice.elseBody.body, env, results) : Flow::Normal;
}

Executor* chooseIf(const IfStmt& choice) {
    if (choice.branches.size() != 1 || choice.branches.front().slotCount != 0 ||
        choice.elseBody.slotCount != 0) {
        return executeIf;
    }
    const bool hasElse = !choice.elseBody.body.empty();
    return forCondition(*choice.branches.front().condition, [&]<typename Condition>(Condition) -> Executor* {
        return hasElse ? executeSimpleIf<true, Condition> : executeSimpleIf<false, Condition>;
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
        return executeWhile;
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
