/*
 * Turns the token list into a tree of statements by recursive descent, with the next token
 * choosing the routine. One cursor, `current`, walks a list that is const, so references to tokens
 * and their text hold for as long as the parser lives. A block stops in front of its terminator
 * and leaves it to the caller to consume. Two counters go along: `nesting` bounds the recursion,
 * and `functionsParsed` tells a body whether a function was written in it. The first token that
 * does not fit ends the parse through `errorAt`.
 */
#include "korvellua/frontend/parser.h"

#include "runtime/support/stack_guard.h"

#include <algorithm>

namespace korvel::lua {
namespace {

// The kind stays Name by default, and `object` and `key` stay empty. The slot is filled in when
// the target is resolved.
AssignTarget nameTarget(const kv::string& name, uint32_t line) {
    AssignTarget target;
    target.name = name;
    target.line = line;
    return target;
}

} // namespace

bool Parser::checkAny(std::initializer_list<TokenKind> kinds) const {
    return std::find(kinds.begin(), kinds.end(), peek().kind) != kinds.end();
}

const Token& Parser::advance() {
    const Token& passed = peek();
    // The cursor never moves past the end-of-file token, so `peek` stays within the list however
    // often this is called. The list must therefore end with that token.
    if (passed.kind != TokenKind::EndOfFile) {
        ++current;
    }
    return passed;
}

bool Parser::match(TokenKind kind) {
    if (!check(kind)) {
        return false;
    }
    advance();
    return true;
}

const Token& Parser::consume(TokenKind kind, const char* message) {
    if (!check(kind)) {
        // `errorAt` does not return, so the token handed back below is always of the wanted kind.
        errorAt(peek(), message);
    }
    return advance();
}

void Parser::errorAt(const Token& token, const char* message) const {
    failParse(chunkName, token.line, token.column, message);
}

void Parser::skipSemicolons() {
    while (match(TokenKind::Semicolon)) {
    }
}

kv::ScopedValue<uint32_t> Parser::descend() {
    // The chunk's own block enters with `nesting` 0, and 1000 still passes, so 1000 levels fit
    // inside the chunk and the next one fails. The stack is asked as well, because a small one can
    // run out before the count does.
    if (nesting > kMaxSourceNesting || kv::stackExhausted()) {
        errorAt(peek(), kSourceTooDeep);
    }
    return {nesting, nesting + 1};
}

Block Parser::parseBlock(std::initializer_list<TokenKind> terminators) {
    // Held in a local so that the level lasts until the block has been parsed.
    const auto level = descend();
    Block block;
    // Semicolons are skipped before the first statement and after each one, so `;;a();` is a block
    // of one statement. The end of the file also stops the loop, and a caller that wants an `end`
    // then reports it missing.
    for (skipSemicolons(); !check(TokenKind::EndOfFile) && !checkAny(terminators); skipSemicolons()) {
        block.push_back(parseStatement());
    }
    return block;
}

void Parser::parseBody(ScopedBlock& block, std::initializer_list<TokenKind> terminators) {
    // The counter only grows, so any function in the body, however deep, shows as a difference: 3
    // before and 5 after means two were written there. Functions in a condition or a loop's range
    // are parsed earlier and do not count. The resolver folds the block's scope only if the answer
    // is no.
    const uint32_t functionsBefore = functionsParsed;
    block.body = parseBlock(terminators);
    block.holdsFunction = functionsParsed != functionsBefore;
}

Block Parser::parseBlockToEnd(const char* missingEnd) {
    Block block = parseBlock({TokenKind::End});
    consume(TokenKind::End, missingEnd);
    return block;
}

StmtPtr Parser::parseStatement() {
    switch (peek().kind) {
    case TokenKind::If:
        return parseIf();
    case TokenKind::While:
        return parseWhile();
    case TokenKind::For:
        return parseFor();
    case TokenKind::Return:
        return parseReturn();
    case TokenKind::Break:
        return kv::make_shared<BreakStmt>(advance().line);
    case TokenKind::Function:
        // The `function` token is consumed here and passed on, because `local function` reaches
        // the same routine with `local` already behind it.
        return parseFunctionDeclaration(advance(), false);
    case TokenKind::Local:
        return parseLocal();
    default:
        return parseAssignmentOrCall();
    }
}

StmtPtr Parser::parseIf() {
    auto statement = kv::make_shared<IfStmt>(advance().line);
    statement->branches.push_back(parseBranch("expected 'then' after if condition"));
    while (match(TokenKind::Elseif)) {
        statement->branches.push_back(parseBranch("expected 'then' after elseif condition"));
    }
    if (match(TokenKind::Else)) {
        parseBody(statement->elseBody, {TokenKind::End});
    }
    consume(TokenKind::End, "expected 'end' after if statement");
    return statement;
}

IfStmt::Branch Parser::parseBranch(const char* missingThen) {
    IfStmt::Branch branch;
    branch.condition = parseExpression();
    consume(TokenKind::Then, missingThen);
    // The terminator is left in place, and `parseIf` decides by it whether another branch, an else
    // body or the end follows.
    parseBody(branch, {TokenKind::Elseif, TokenKind::Else, TokenKind::End});
    return branch;
}

StmtPtr Parser::parseWhile() {
    auto loop = kv::make_shared<WhileStmt>(advance().line);
    loop->condition = parseExpression();
    consume(TokenKind::Do, "expected 'do' after while condition");
    parseBody(*loop, {TokenKind::End});
    consume(TokenKind::End, "expected 'end' after while loop");
    return loop;
}

StmtPtr Parser::parseFor() {
    const uint32_t line = advance().line;
    const kv::string& variable = consume(TokenKind::Identifier, "expected loop variable name").text;
    // The token after the first name tells the loops apart: `for i = 1, 3` is numeric, while `for
    // k, v in` and `for k in` are generic. `match` has consumed the `=` by the time the numeric
    // routine starts.
    return match(TokenKind::Assign) ? parseNumericFor(variable, line) : parseGenericFor(variable, line);
}

StmtPtr Parser::parseNumericFor(const kv::string& variable, uint32_t line) {
    auto loop = kv::make_shared<NumericForStmt>(line);
    loop->variable = variable;
    loop->start = parseExpression();
    consume(TokenKind::Comma, "expected ',' after numeric for start value");
    loop->limit = parseExpression();
    // Without a second comma `step` stays empty, and the passes over the tree have to allow for
    // that.
    if (match(TokenKind::Comma)) {
        loop->step = parseExpression();
    }
    consume(TokenKind::Do, "expected 'do' after numeric for range");
    parseBody(*loop, {TokenKind::End});
    consume(TokenKind::End, "expected 'end' after numeric for loop");
    return loop;
}

StmtPtr Parser::parseGenericFor(const kv::string& firstVariable, uint32_t line) {
    auto loop = kv::make_shared<GenericForStmt>(line);
    loop->variables.push_back(firstVariable);
    while (match(TokenKind::Comma)) {
        loop->variables.push_back(consume(TokenKind::Identifier, "expected loop variable name").text);
    }
    consume(TokenKind::In, "expected 'in' in generic for loop");
    loop->iterators = parseExpressionList();
    consume(TokenKind::Do, "expected 'do' after generic for iterator");
    parseBody(*loop, {TokenKind::End});
    consume(TokenKind::End, "expected 'end' after generic for loop");
    return loop;
}

StmtPtr Parser::parseReturn() {
    auto statement = kv::make_shared<ReturnStmt>(advance().line);
    // These tokens cannot begin a value, so a bare `return` in front of them keeps an empty list.
    if (!checkAny({TokenKind::Else, TokenKind::Elseif, TokenKind::End, TokenKind::Semicolon,
                   TokenKind::EndOfFile})) {
        statement->values = parseExpressionList();
    }
    return statement;
}

StmtPtr Parser::parseLocal() {
    const uint32_t line = advance().line;
    if (check(TokenKind::Function)) {
        return parseFunctionDeclaration(advance(), true);
    }
    auto declaration = kv::make_shared<AssignmentStmt>(true, line);
    do {
        const Token& name = consume(TokenKind::Identifier, "expected local variable name");
        declaration->targets.push_back(nameTarget(name.text, line));
    } while (match(TokenKind::Comma));
    // The number of values need not match the number of names: `local a, b = 1` has two targets
    // and one value, and `local a` has no values at all.
    if (match(TokenKind::Assign)) {
        declaration->values = parseExpressionList();
    }
    return declaration;
}

// `a.b.c`, as far as the ":" of a method's name.
ExprPtr Parser::parseFunctionPath() {
    const Token& name = consume(TokenKind::Identifier, "expected function name");
    ExprPtr path = kv::make_shared<VariableExpr>(name.text, name.line);
    // A path may have any number of links, so it is cut into segments as it grows instead of
    // becoming one tall tree.
    ChainCutter chain;
    while (match(TokenKind::Dot)) {
        path = parseField(chain.link(std::move(path)));
    }
    return path;
}

StmtPtr Parser::parseFunctionDeclaration(const Token& functionToken, bool isLocal) {
    auto declaration = kv::make_shared<FunctionDeclarationStmt>(functionToken.line);
    declaration->isLocal = isLocal;
    bool isMethod = false;
    if (isLocal) {
        const Token& name = consume(TokenKind::Identifier, "expected local function name");
        declaration->target = nameTarget(name.text, functionToken.line);
    } else {
        ExprPtr path = parseFunctionPath();
        isMethod = match(TokenKind::Colon);
        if (isMethod) {
            const Token& method = consume(TokenKind::Identifier, "expected method name after ':'");
            // The method is one more field on the path: `a.b:c` assigns to field `c` of `a.b`.
            path = kv::make_shared<FieldExpr>(std::move(path), method.text, method.line);
        }
        declaration->target = asAssignTarget(path);
    }
    declaration->function = parseFunctionBody(functionToken.line);
    // `self` goes in front because the resolver hands out parameter slots in order. In `function
    // a:f(x)`, `self` gets slot 0 and `x` slot 1.
    if (isMethod) {
        kv::vector<kv::string>& parameters = declaration->function->parameters;
        parameters.insert(parameters.begin(), kv::string("self"));
    }
    return declaration;
}

StmtPtr Parser::parseAssignmentOrCall() {
    const ExprPtr first = parsePrefixExpression();
    // Only the token after the first expression tells the two apart. With neither `=` nor `,`
    // there, the expression has to be a call, so `f(x)` stands as a statement and `a.b` alone is
    // an error.
    if (!checkAny({TokenKind::Assign, TokenKind::Comma})) {
        if (!asExpr<CallExpr>(first)) {
            errorAt(peek(), "expected function call");
        }
        auto statement = kv::make_shared<ExpressionStmt>(first->line);
        statement->expression = first;
        return statement;
    }
    auto assignment = kv::make_shared<AssignmentStmt>(false, first->line);
    assignment->targets.push_back(asAssignTarget(first));
    while (match(TokenKind::Comma)) {
        assignment->targets.push_back(asAssignTarget(parsePrefixExpression()));
    }
    consume(TokenKind::Assign, "expected '=' in assignment");
    assignment->values = parseExpressionList();
    return assignment;
}

kv::shared_ptr<FunctionExpr> Parser::parseFunctionBody(uint32_t line) {
    auto function = kv::make_shared<FunctionExpr>(line);
    // Counted before the body is parsed, and seen by each `parseBody` still open around this
    // function.
    ++functionsParsed;
    consume(TokenKind::LeftParen, "expected '(' after function name");
    if (!check(TokenKind::RightParen)) {
        do {
            function->parameters.push_back(consume(TokenKind::Identifier, "expected parameter name").text);
        } while (match(TokenKind::Comma));
    }
    consume(TokenKind::RightParen, "expected ')' after parameter list");
    // `holdsFunction` keeps its default of true here. Functions do not go through
    // `beginBlockScope`, which reads it, and are never folded.
    function->body = parseBlockToEnd("expected 'end' after function body");
    return function;
}

// Rewrites an expression already parsed as a place to assign to, sharing its child nodes. `x`
// gives a Name target, `a.x` a Field and `a[i]` an Index; anything else, such as `f() = 1`, is an
// error reported at the token after the expression.
AssignTarget Parser::asAssignTarget(const ExprPtr& expression) const {
    AssignTarget target;
    target.line = expression->line;
    if (const auto variable = asExpr<VariableExpr>(expression)) {
        target.name = variable->name;
    } else if (const auto field = asExpr<FieldExpr>(expression)) {
        target.kind = AssignTargetKind::Field;
        target.object = field->object;
        target.name = field->name();
        target.constantKey = field->constantKey;
    } else if (const auto index = asExpr<IndexExpr>(expression)) {
        target.kind = AssignTargetKind::Index;
        target.object = index->object;
        target.key = index->key;
    } else {
        errorAt(peek(), "invalid assignment target");
    }
    return target;
}

} // namespace korvel::lua
