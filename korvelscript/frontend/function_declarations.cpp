// `function name[key]...(parameters)`, with `local`, `native` or `decay` before it. The line is read each
// time that it runs, and each time makes a new function.
#include "korvelscript/frontend/statements.h"
#include "korvelscript/frontend/token_evaluator.h"
#include "korvelscript/runtime/stores.h"

namespace {

// False when a soft error has cut it short.
bool readKeys(KorvelScript& script, TokenEvaluator& tokens, ArgumentList& keys) {
    while (tokens.pass(TokenKind::LeftBracket)) {
        keys.append([&] { return tokens.evaluateExpression(); });
        if (script.shouldAbortForSoftRaisedError()) {
            return false;
        }
        tokens.expect(TokenKind::RightBracket, "Expected closing bracket in function target", "]");
    }
    return true;
}

void readParameterList(TokenEvaluator& tokens, ScriptCallable& callable) {
    while (!tokens.pass(TokenKind::Ellipsis)) {
        callable.parameters.push_back(&tokens.expectName("Expected function parameter name", ")"));
        if (tokens.at(TokenKind::RightParen)) {
            return;
        }
        tokens.expect(TokenKind::Comma, "Expected ',' or ')' after function parameter", ")");
    }
    callable.isVariadic = true;
}

void readParameters(TokenEvaluator& tokens, ScriptCallable& callable) {
    tokens.expect(TokenKind::LeftParen, "Expected '(' after function target", "(");
    if (!tokens.atEnd() && !tokens.at(TokenKind::RightParen)) {
        readParameterList(tokens, callable);
    }
    tokens.expect(TokenKind::RightParen, "Expected ')' after function parameters", ")");
    tokens.expectEnd("Unexpected token after function declaration");
}

ScopeTarget scopeOf(ParsedLineKind kind) {
    if (kind == ParsedLineKind::LocalFunction) {
        return ScopeTarget::Local;
    }
    return kind == ParsedLineKind::NativeFunction ? ScopeTarget::Native : ScopeTarget::Default;
}

// The value that `name` is to have once the function is stored under these keys of it. Kept out of line, so
// that what it needs does not enlarge the frame that the calls in the keys run under.
[[gnu::noinline]] Variable rootHolding(KorvelScript& script, const Name& name, Arguments keys,
                                       Variable function) {
    if (keys.empty()) {
        return function;
    }
    const Variable* existing = script.resolveExistingVariableFastMutable(name);
    Variable root = existing != nullptr ? *existing : Variable::makeTable();
    storeNested(script, root, keys, kPlainAssignment, std::move(function));
    return root;
}

} // namespace

void declareFunction(KorvelScript& script, const Statement& line, const CallablePtr& callable) {
    TokenEvaluator tokens(script, line.tokenAt(line.kind == ParsedLineKind::Function ? 1 : 2));
    Name& name = tokens.expectName("Expected function target", "function");
    ArgumentList keys;
    if (!readKeys(script, tokens, keys)) {
        return;
    }
    readParameters(tokens, *callable);
    callable->isNative = false;
    callable->isDecay = line.kind == ParsedLineKind::DecayFunction;
    KorvelScript::prepareFastCallableBody(*callable);
    Variable root = rootHolding(script, name, keys, Variable(callable));
    script.assignVariableFast(name, std::move(root), scopeOf(line.kind));
}

size_t declareInterpretedFunction(KorvelScript& script, const LineRange& lines, size_t index) {
    const CallablePtr callable = kv::make_shared<ScriptCallable>();
    callable->bodyLines = {lines.source, index + 1, lines.findMatchingEnd(index + 1)};
    callable->setLocation(script.currentScriptDirectory(), script.currentScriptPath());
    declareFunction(script, lines[index], callable);
    return callable->bodyLines.end;
}
