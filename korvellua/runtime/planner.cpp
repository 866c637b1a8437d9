#include "korvellua/runtime/planner.h"

#include "korvellua/frontend/resolver.h"
#include "korvellua/frontend/tree_walk.h"
#include "korvellua/runtime/statements.h"

namespace korvel::lua {
namespace {

constexpr uint32_t kLevelsBetweenStackChecks = 32;

Value evaluateWithStackCheck(const Expr& expression, Environment* env) {
    requireStack(expression.line);
    return chooseEvaluator(expression)->value(expression, env);
}

Flow executeWithStackCheck(const Stmt& statement, Environment* env, ValueList& results) {
    requireStack(statement.line);
    return chooseExecutor(statement)(statement, env, results);
}

class Planner {
public:
    explicit Planner(const kv::string& chunkName) : chunkName(chunkName) {}

    void plan(const Block& block) {
        const kv::ScopedValue deeper(statementLevel, statementLevel + 1);
        for (const StmtPtr& statement : block) {
            requireStackForPass(chunkName, statement->line);
            statement->executor =
                checksStack(statementLevel) ? executeWithStackCheck : chooseExecutor(*statement);
            forEachPart(*statement, [&](auto& part) { plan(part); });
        }
    }

private:
    static bool checksStack(uint32_t level) { return level % kLevelsBetweenStackChecks == 0; }

    void plan(const ScopedBlock& nested) { plan(nested.body); }

    void plan(AssignTarget& target) {
        target.writer = chooseWriter(target);
        const auto planOperand = [&](const ExprPtr& operand) { plan(operand); };
        visitPresent(planOperand, target.object, target.key);
    }

    void plan(const ExprPtr& expression) {
        requireStackForPass(chunkName, expression->line);
        const kv::ScopedValue deeper(expressionLevel, expressionLevel + 1);
        expression->evaluator = checksStack(expressionLevel)
                                    ? kEvaluatorOf<Computed<Expr, evaluateWithStackCheck>>
                                    : *chooseEvaluator(*expression);
        if (expression->kind == ExprKind::Function) {
            plan(as<FunctionExpr>(*expression).body);
        }
        forEachOperand(*expression, [&](const ExprPtr& operand) { plan(operand); });
    }

    const kv::string& chunkName;
    uint32_t statementLevel = 0;
    uint32_t expressionLevel = 0;
};

} // namespace

void planChunk(const Block& statements, const kv::string& chunkName) {
    Planner(chunkName).plan(statements);
}

} // namespace korvel::lua
