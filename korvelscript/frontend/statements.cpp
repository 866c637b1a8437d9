/*
 * Runs the parts of a statement that produce values: a bare expression, a condition, or the values
 * of a return. Where the line carries compiled expressions they are evaluated directly; otherwise
 * a TokenEvaluator works through the line's tokens and then checks that nothing is left over.
 * Return values are gathered in a list owned by the caller, and a soft-raised error ends the
 * gathering early with false.
 */
#include "korvelscript/frontend/statements.h"

#include "korvelscript/frontend/token_evaluator.h"

namespace {

[[gnu::noinline]] Variable evaluateStatementTokens(KorvelScript& script, const Statement& line) {
    TokenEvaluator tokens(script, line.tokenAt(0));
    Variable value = tokens.evaluateExpression();
    // Leftover tokens are noticed only after the expression has run, so its calls have already
    // taken effect.
    tokens.expectEnd("Unexpected trailing token");
    return value;
}

// The list may end with a comma.
bool evaluateReturnTokens(KorvelScript& script, const Statement& line, ArgumentList& values) {
    // Token 0 is the keyword, so the values start at token 1. For `return a,` the comma is passed,
    // the loop finds the end, and one value is returned.
    TokenEvaluator tokens(script, line.tokenAt(1));
    while (!tokens.atEnd()) {
        values.append([&] { return tokens.evaluateExpression(); });
        if (script.shouldAbortForSoftRaisedError()) {
            return false;
        }
        if (!tokens.pass(TokenKind::Comma)) {
            tokens.expectEnd("Unexpected token after return value");
        }
    }
    return true;
}

} // namespace

[[gnu::noinline]] bool evaluateConditionTokens(KorvelScript& script, const Statement& line,
                                               const char* trailingMessage) {
    TokenEvaluator tokens(script, line.tokenAt(1));
    const bool truth = tokens.evaluateCondition();
    tokens.expectEnd(trailingMessage);
    return truth;
}

bool evaluateUntilCondition(KorvelScript& script, const Statement& line) {
    if (line.kind != ParsedLineKind::Until) {
        script.throwError("Missing until condition", "until");
    }
    return evaluateLineCondition(script, line, kAfterUntilCondition);
}

void executeExpressionStatement(KorvelScript& script, const Statement& line, Variable& result) {
    if (line.expression == nullptr) {
        // An empty line leaves `result` as it was.
        if (line.kind != ParsedLineKind::Empty) {
            result = evaluateStatementTokens(script, line);
        }
    } else if (line.expression->kind == FastExprNodeKind::Call) {
        result = evaluateCallStatement(script, *line.expression);
    } else {
        result = evaluateCompiledExpression(script, *line.expression);
    }
}

bool evaluateReturnValues(KorvelScript& script, const Statement& line, ArgumentList& values) {
    // No compiled values can also mean a bare `return`; the token loop then ends at once and gives
    // an empty list.
    if (line.returnValues.empty()) {
        return evaluateReturnTokens(script, line, values);
    }
    for (const Expression* value : line.returnValues) {
        values.append([&] { return evaluateFastExpression(script, *value); });
        if (script.shouldAbortForSoftRaisedError()) {
            return false;
        }
    }
    return true;
}

Variable evaluateReturnList(KorvelScript& script, const Statement& line) {
    ArgumentList values;
    // An aborted list gives the same empty result as no values at all, even if some were already
    // evaluated.
    if (!evaluateReturnValues(script, line, values) || values.size() == 0) {
        return {};
    }
    return values.size() == 1 ? std::move(values[0]) : Variable::makeMulti(values.take());
}

kv::string_view firstTokenOf(const Statement* line) {
    // The view points into the line's token, so it must not outlive the line.
    return line != nullptr && !line->tokenAt(0)->isEnd ? line->tokenAt(0)->text.view() : "script";
}
