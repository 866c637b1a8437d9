// Operators and table constructors. Every function here that can be reached from itself asks for stack first.
#include "korvellua/frontend/tree_walk.h"
#include "korvellua/runtime/evaluate.h"
#include "korvellua/runtime/operators.h"

namespace korvel::lua {

[[gnu::noinline]] Value LuaVM::Impl::evaluateCompound(const Expr& expression, Environment* env) {
    requireStack(expression.line);
    Value temporary;
    switch (expression.kind) {
    case ExprKind::Unary:
        return evaluateUnary(as<UnaryExpr>(expression), env);
    case ExprKind::Binary:
        return evaluateBinary(as<BinaryExpr>(expression), env);
    case ExprKind::Table:
        return evaluateTable(as<TableExpr>(expression), env);
    case ExprKind::Field:
        return borrowField(as<FieldExpr>(expression), env, temporary);
    case ExprKind::Index:
        return borrowElement(as<IndexExpr>(expression), env, temporary);
    case ExprKind::Function:
        return makeScriptFunction(anonymousName, as<FunctionExpr>(expression), env);
    case ExprKind::Chain:
        return evaluateChain(as<ChainExpr>(expression), env);
    default:
        failRuntime(expression.line, "unsupported expression");
    }
}

[[gnu::noinline]] Number LuaVM::Impl::evaluateCompoundNumber(const Expr& expression, Environment* env) {
    if (expression.kind == ExprKind::Call) {
        return evaluateCall(as<CallExpr>(expression), env).number();
    }
    Value temporary;
    return borrow(expression, env, temporary).number();
}

[[gnu::noinline]] bool LuaVM::Impl::evaluateCompoundCondition(const Expr& expression, Environment* env) {
    requireStack(expression.line);
    if (expression.op == TokenKind::Not) {
        return !evaluateCondition(*as<UnaryExpr>(expression).operand, env);
    }
    if (expression.op == TokenKind::And || expression.op == TokenKind::Or) {
        const auto& logical = as<BinaryExpr>(expression);
        const bool left = evaluateCondition(*logical.left, env);
        return left == (logical.op == TokenKind::Or) ? left : evaluateCondition(*logical.right, env);
    }
    Value temporary;
    return borrow(expression, env, temporary).isTruthy();
}

[[gnu::noinline]] const Value& LuaVM::Impl::evaluateInto(const Expr& expression, Environment* env,
                                                         Value& temporary) {
    return temporary = evaluateExpression(expression, env);
}

Value LuaVM::Impl::evaluateUnary(const UnaryExpr& unary, Environment* env) {
    if (unary.op == TokenKind::Hash) {
        Value temporary;
        return lengthOf(borrow(*unary.operand, env, temporary), unary.line);
    }
    if (unary.op == TokenKind::Not) {
        return !evaluateCondition(*unary.operand, env);
    }
    const Number operand = evaluateNumber(*unary.operand, env);
    if (!operand) {
        failRuntime(unary.line, "unary '-' expects a number");
    }
    return negateNumber(operand);
}

// Arithmetic does not come this way.
[[gnu::noinline]] Value LuaVM::Impl::evaluateBinary(const BinaryExpr& binary, Environment* env) {
    if (isComparison(binary)) {
        return evaluateComparison(binary, env);
    }
    if (isConcatenation(binary)) {
        return evaluateConcatenation(binary, env);
    }
    Value left = evaluateExpression(*binary.left, env);
    if (left.isTruthy() == (binary.op == TokenKind::Or)) {
        return left;
    }
    return evaluateExpression(*binary.right, env);
}

[[gnu::noinline]] Number LuaVM::Impl::evaluateArithmetic(const BinaryExpr& arithmetic, Environment* env) {
    requireStack(arithmetic.line);
    const Number left = evaluateNumber(*arithmetic.left, env);
    const Number right = evaluateNumber(*arithmetic.right, env);
    return applyArithmetic(left, right, arithmetic.op, arithmetic.line);
}

[[gnu::noinline]] bool LuaVM::Impl::evaluateComparison(const BinaryExpr& comparison, Environment* env) {
    Value leftTemporary;
    Value rightTemporary;
    const Value& left = borrowBefore(*comparison.right, *comparison.left, env, leftTemporary);
    const Value& right = borrow(*comparison.right, env, rightTemporary);
    return applyComparison(left, right, comparison.op, comparison.line);
}

[[gnu::noinline]] Value LuaVM::Impl::evaluateConcatenation(const BinaryExpr& concatenation,
                                                           Environment* env) {
    Concatenation operands(concatenation.line);
    gatherOperands(concatenation, env, operands);
    return operands.join();
}

void LuaVM::Impl::gatherOperands(const BinaryExpr& concatenation, Environment* env, Concatenation& operands) {
    forEachConcatenated(concatenation,
                        [&](const ExprPtr& operand) { operands.add(evaluateExpression(*operand, env)); });
}

[[gnu::noinline]] Value LuaVM::Impl::evaluateTable(const TableExpr& constructor, Environment* env) {
    auto table = kv::make_shared<Table>();
    table->array.reserve(constructor.positionalCount);
    table->hash.reserve(constructor.namedCount);
    long long position = 0;
    for (const TableExpr::Field& field : constructor.fields) {
        TableKey key;
        if (Value temporary; field.key && !tryMakeKeyFromValue(borrow(*field.key, env, temporary), key)) {
            failRuntime(field.line, "table keys must be numbers, strings, or booleans");
        }
        Value value = evaluateExpression(*field.value, env);
        if (field.kind == TableFieldKind::Positional) {
            tableSetByKey(*table, ++position, std::move(value));
        } else {
            tableSetByKey(*table, field.key ? key : field.name, std::move(value));
        }
    }
    return table;
}

// A segment starts with its leftmost leaf, so nothing runs between leaving a value here and taking it up.
[[gnu::noinline]] Value LuaVM::Impl::evaluateChain(const ChainExpr& chain, Environment* env) {
    for (const ExprPtr& segment : chain.segments) {
        chainValue = evaluateExpression(*segment, env);
    }
    return std::exchange(chainValue, {});
}

} // namespace korvel::lua
