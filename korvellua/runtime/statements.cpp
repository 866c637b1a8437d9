// Assignments, function declarations and `if`. Every value of an assignment is evaluated before any part of
// a target is.
#include "korvellua/runtime/execute.h"
#include "korvellua/runtime/operators.h"

namespace korvel::lua {

[[gnu::always_inline]] inline Value& LuaVM::Impl::variableFor(const VariableReference& variable,
                                                              Environment* env) {
    if (variable.localDepth < 0) [[unlikely]] {
        return globalValue(variable.globalSlot);
    }
    return resolveLocalEnvironment(env, variable.localDepth)->slots[variable.localSlot];
}

// Evaluates a Field or Index target, and hands its table and its key to `write`.
template <typename Write>
[[gnu::always_inline]] inline void LuaVM::Impl::withTableEntry(const AssignTarget& target, Environment* env,
                                                               Write write) {
    const bool isField = target.kind == AssignTargetKind::Field;
    Value objectTemporary;
    const Value& object = isField ? borrow(*target.object, env, objectTemporary)
                                  : borrowBefore(*target.key, *target.object, env, objectTemporary);
    if (!object.isTable()) {
        failRuntime(target.line, "attempt to assign into a ", describeValueType(object), " value");
    }
    if (isField) {
        return write(object.table(), target.constantKey);
    }
    Value keyTemporary;
    const Value& key = borrow(*target.key, env, keyTemporary);
    if (key.isInteger()) {
        return write(object.table(), key.integer());
    }
    write(object.table(), requireTableKey(key, target.line));
}

[[gnu::noinline]] void LuaVM::Impl::assignIntoTable(const AssignTarget& target, Value&& value,
                                                    Environment* env) {
    withTableEntry(target, env,
                   [&](Table& table, const auto& key) { tableSetByKey(table, key, std::move(value)); });
}

[[gnu::always_inline]] inline void LuaVM::Impl::assignTarget(const AssignTarget& target, Value&& value,
                                                             Environment* env) {
    if (target.kind == AssignTargetKind::Name) {
        variableFor(target, env) = std::move(value);
    } else {
        assignIntoTable(target, std::move(value), env);
    }
}

[[gnu::noinline]] void LuaVM::Impl::executeAssignment(const AssignmentStmt& assignment, Environment* env) {
    if (assignment.targets.size() != 1 || assignment.values.size() != 1) {
        return executeMultipleAssignment(assignment, env);
    }
    const Expr& value = *assignment.values.front();
    if (isConcatenation(value)) {
        return assignConcatenation(assignment.targets.front(), as<BinaryExpr>(value), env);
    }
    assignTarget(assignment.targets.front(), evaluateExpression(value, env), env);
}

[[gnu::noinline]] void LuaVM::Impl::executeMultipleAssignment(const AssignmentStmt& assignment,
                                                              Environment* env) {
    MultiValue values;
    evaluateExpressionList(assignment.values, env, values);
    uint32_t next = 0;
    for (const AssignTarget& target : assignment.targets) {
        assignTarget(target, values.take(next++), env);
    }
}

// The target lets go of its old value before the operands are joined, so `s = s .. x` appends in place.
[[gnu::noinline]] void LuaVM::Impl::assignConcatenation(const AssignTarget& target,
                                                        const BinaryExpr& concatenation, Environment* env) {
    Concatenation operands(concatenation.line);
    gatherOperands(concatenation, env, operands);
    if (target.kind == AssignTargetKind::Name) {
        Value& variable = variableFor(target, env);
        variable = {};
        variable = operands.join();
        return;
    }
    withTableEntry(target, env, [&](Table& table, const auto& key) {
        if (Value* old = tableFind(table, key); old && old->isString()) {
            old->takeString();
        }
        tableSetByKey(table, key, operands.join());
    });
}

[[gnu::noinline]] void LuaVM::Impl::executeCall(const ExpressionStmt& statement, Environment* env) {
    evaluateCall(as<CallExpr>(*statement.expression), env);
}

[[gnu::noinline]] void LuaVM::Impl::executeFunctionDeclaration(const FunctionDeclarationStmt& declaration,
                                                               Environment* env) {
    const AssignTarget& target = declaration.target;
    const kv::string& name = target.kind == AssignTargetKind::Name ? target.name : fieldFunctionName;
    assignTarget(target, makeScriptFunction(name, *declaration.function, env), env);
}

[[gnu::noinline]] Flow LuaVM::Impl::executeCapturable(const ScopedBlock& block, Environment& prepared,
                                                      ValueList& results) {
    const EnvironmentPtr shared =
        Environment::makeShared(0, requireSharedEnvironment(prepared.parentPointer));
    shared->slots.pushMoved(prepared.slots);
    return executeStatements(block.body, shared.get(), results);
}

[[gnu::noinline]] Flow LuaVM::Impl::executeIf(const IfStmt& statement, Environment* env, ValueList& results) {
    const ScopedBlock* chosen = &statement.elseBody;
    for (const IfStmt::Branch& branch : statement.branches) {
        if (evaluateCondition(*branch.condition, env)) {
            chosen = &branch;
            break;
        }
    }
    if (chosen->body.empty()) {
        return Flow::Normal;
    }
    requireStack(statement.line);
    Environment scope(chosen->slotCount, env);
    return executeBlock(*chosen, scope, results);
}

} // namespace korvel::lua
