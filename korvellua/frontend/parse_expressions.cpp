/*
 * Parses expressions by recursive descent, with one method for each level of precedence. From
 * loosest to tightest these are `or`, `and`, comparison, `..`, sum, factor and unary, and below
 * them a primary followed by its suffixes. Each level asks the next tighter one for its operands
 * and loops while it sees its own operators. Long chains built to the left pass through a
 * ChainCutter, which keeps the tree from growing one level deeper with each link. Nested
 * expressions come back through `parseExpression`, which with `parseUnary` holds a level from
 * `descend` while it works. Errors leave through `errorAt` and `consume`.
 */
#include "korvellua/frontend/parser.h"
#include "runtime/numbers/number_text.h"
#include "runtime/numbers/strto.h"

namespace korvel::lua {
namespace {

constexpr uint32_t kLinksPerSegment = 16;

bool isHexadecimal(const kv::string& digits) {
    return digits.size() > 2 && (digits[1] == 'x' || digits[1] == 'X');
}

} // namespace

// Called once for each link, with the tree that the next node will wrap. Calls 1 to 15 return it
// unchanged; call 16 puts the 15 nodes built so far into a ChainExpr and returns that as the new
// leaf. Call 32 does the same with the next 16 nodes, and the new ChainExpr then holds both
// segments, oldest first. A chain of 40 links thus ends as 9 nodes above a list of two segments.
ExprPtr Parser::ChainCutter::link(ExprPtr left) {
    if (++links % kLinksPerSegment != 0) {
        return left;
    }
    // The former start hands its segments on. It stays behind, empty, as the leftmost leaf of `left`.
    auto longer = kv::make_shared<ChainExpr>(left->line);
    if (start) {
        // The swap moves the whole list at once, and leaves the former start empty so that no
        // segment is held twice.
        std::swap(longer->segments, start->segments);
    }
    longer->segments.push_back(std::move(left));
    // This plain pointer stays valid because the caller builds the returned node into its tree,
    // and must keep that tree until the chain ends.
    start = longer.get();
    return longer;
}

// `parseOperand` is the next tighter level. Each finished node becomes the left side of the next,
// so `a - b - c` is `(a - b) - c`.
template <ExprPtr (Parser::*parseOperand)(), TokenKind... operators>
ExprPtr Parser::parseLeftAssociative() {
    ExprPtr left = (this->*parseOperand)();
    ChainCutter chain;
    while ((check(operators) || ...)) {
        const Token& op = advance();
        ExprPtr right = (this->*parseOperand)();
        left = kv::make_shared<BinaryExpr>(chain.link(std::move(left)), op.kind, std::move(right), op.line);
    }
    return left;
}

// At least one expression is required, and a comma must be followed by another.
ExprList Parser::parseExpressionList() {
    ExprList list;
    do {
        list.push_back(parseExpression());
    } while (match(TokenKind::Comma));
    return list;
}

// Parentheses, indexes, arguments and table values all come back through here, so `level` has to
// live until the whole expression is parsed.
ExprPtr Parser::parseExpression() {
    const auto level = descend();
    return parseLeftAssociative<&Parser::parseAnd, TokenKind::Or>();
}

ExprPtr Parser::parseAnd() {
    return parseLeftAssociative<&Parser::parseComparison, TokenKind::And>();
}

// All six operators share one level, so `a < b == c` is `(a < b) == c`.
ExprPtr Parser::parseComparison() {
    using enum TokenKind;
    return parseLeftAssociative<&Parser::parseConcat, Equal, NotEqual, Less, LessEqual, Greater,
                                GreaterEqual>();
}

// Right-associative: each new link takes the place of the last operand, and that operand becomes its left.
ExprPtr Parser::parseConcat() {
    ExprPtr whole = parseSum();
    ExprPtr* last = &whole;
    while (check(TokenKind::DotDot)) {
        const Token& op = advance();
        ExprPtr right = parseSum();
        *last = kv::make_shared<BinaryExpr>(std::move(*last), op.kind, std::move(right), op.line);
        // `last` points into the node just made, which stays in place while `whole` owns it. For
        // `a .. b .. c` it first points at `b`, which the next pass replaces by `b .. c`, giving
        // `a .. (b .. c)`.
        last = &as<BinaryExpr>(**last).right;
    }
    return whole;
}

ExprPtr Parser::parseSum() {
    return parseLeftAssociative<&Parser::parseFactor, TokenKind::Plus, TokenKind::Minus>();
}

ExprPtr Parser::parseFactor() {
    return parseLeftAssociative<&Parser::parseUnary, TokenKind::Star, TokenKind::Slash, TokenKind::Percent>();
}

// The operand is another unary expression, so `-a * b` is `(-a) * b` and `not a == b` is `(not a)
// == b`. This recursion does not pass through `parseExpression`, so a run such as `- - - x` needs
// a level of its own for each operator.
ExprPtr Parser::parseUnary() {
    if (!checkAny({TokenKind::Minus, TokenKind::Not, TokenKind::Hash})) {
        return parsePrefixExpression();
    }
    const auto level = descend();
    const Token& op = advance();
    return kv::make_shared<UnaryExpr>(op.kind, parseUnary(), op.line);
}

// Only the kind of the next token counts, not its line, so a `(` at the start of a new line
// continues the call. Any primary may take suffixes, a string or a table included.
ExprPtr Parser::parsePrefixExpression() {
    ExprPtr expression = parsePrimary();
    ChainCutter chain;
    while (checkAny({TokenKind::Dot, TokenKind::LeftBracket, TokenKind::Colon, TokenKind::LeftParen})) {
        expression = parseSuffix(chain.link(std::move(expression)));
    }
    return expression;
}

ExprPtr Parser::parsePrimary() {
    switch (peek().kind) {
    case TokenKind::Identifier: {
        const Token& name = advance();
        return kv::make_shared<VariableExpr>(name.text, name.line);
    }
    case TokenKind::LeftParen: {
        advance();
        ExprPtr inner = parseExpression();
        consume(TokenKind::RightParen, "expected ')' after expression");
        // No node records the parentheses; they only shape the tree.
        return inner;
    }
    case TokenKind::LeftBrace:
        return parseTable();
    case TokenKind::Function:
        return parseFunctionBody(advance().line);
    default:
        return parseLiteral();
    }
}

ExprPtr Parser::parseLiteral() {
    const Token& token = advance();
    const auto literal = [&](Value value) {
        return kv::make_shared<LiteralExpr>(std::move(value), token.line);
    };
    switch (token.kind) {
    case TokenKind::Integer:
        if (isHexadecimal(token.text)) {
            // The digits are read as unsigned and then reinterpreted, so 0xFFFFFFFFFFFFFFFF is -1.
            return literal(static_cast<long long>(kv::strtoull(token.text.c_str(), nullptr, 16)));
        }
        // An empty result means the number does not fit. The minus sign is a separate operator, so
        // 9223372036854775808 is refused even with a `-` before it.
        if (const auto integer = kv::stoll(token.text)) {
            return literal(*integer);
        }
        errorAt(token, "integer literal is too large");
    case TokenKind::Float:
        return literal(*kv::stod(token.text));
    case TokenKind::String:
        return literal(token.text);
    case TokenKind::True:
    case TokenKind::False:
        return literal(token.kind == TokenKind::True);
    case TokenKind::Nil:
        return literal({});
    default:
        errorAt(token, "expected expression");
    }
}

// The dot and the colon are consumed here, but the bracket and the parenthesis are left for
// `parseIndex` and `parseArguments` to take.
ExprPtr Parser::parseSuffix(ExprPtr object) {
    if (match(TokenKind::Dot)) {
        return parseField(std::move(object));
    }
    if (match(TokenKind::Colon)) {
        return parseMethodCall(std::move(object));
    }
    return check(TokenKind::LeftBracket) ? parseIndex(std::move(object)) : parseCall(std::move(object));
}

ExprPtr Parser::parseIndex(ExprPtr object) {
    const uint32_t line = advance().line;
    ExprPtr key = parseExpression();
    consume(TokenKind::RightBracket, "expected ']' after index expression");
    return kv::make_shared<IndexExpr>(std::move(object), std::move(key), line);
}

ExprPtr Parser::parseCall(ExprPtr callee) {
    auto call = kv::make_shared<CallExpr>(peek().line);
    call->callee = std::move(callee);
    call->arguments = parseArguments();
    return call;
}

// The receiver is stored once, apart from the callee, so the tree does not hold the expression
// twice as both object and first argument. The call takes the line of the method name.
ExprPtr Parser::parseMethodCall(ExprPtr receiver) {
    const Token& method = consume(TokenKind::Identifier, "expected method name after ':'");
    auto call = kv::make_shared<CallExpr>(method.line);
    call->receiver = std::move(receiver);
    call->methodName = ConstantKey(method.text);
    call->arguments = parseArguments();
    return call;
}

ExprPtr Parser::parseField(ExprPtr object) {
    const Token& name = consume(TokenKind::Identifier, "expected field name after '.'");
    return kv::make_shared<FieldExpr>(std::move(object), name.text, name.line);
}

ExprList Parser::parseArguments() {
    consume(TokenKind::LeftParen, "expected '(' before arguments");
    // An empty list is recognised here because `parseExpressionList` demands an expression.
    ExprList arguments = check(TokenKind::RightParen) ? ExprList() : parseExpressionList();
    consume(TokenKind::RightParen, "expected ')' after arguments");
    return arguments;
}

// The brace is tested before each field, which allows `{}` and a separator after the last field. A
// field without a separator ends the loop, and then only the closing brace will do.
ExprPtr Parser::parseTable() {
    auto table = kv::make_shared<TableExpr>(advance().line);
    while (!check(TokenKind::RightBrace)) {
        table->fields.push_back(parseTableField());
        const TableFieldKind kind = table->fields.back().kind;
        // Keyed fields are in neither count: `{1, x = 2, [3] = 4}` has three fields, one
        // positional and one named.
        table->positionalCount += kind == TableFieldKind::Positional ? 1 : 0;
        table->namedCount += kind == TableFieldKind::Named ? 1 : 0;
        if (!match(TokenKind::Comma) && !match(TokenKind::Semicolon)) {
            break;
        }
    }
    consume(TokenKind::RightBrace, "expected '}' after table constructor");
    return table;
}

// A name is a key only when `=` follows it: `{x = 1}` is named, but `{x}` and `{x == 1}` are
// positional. Looking one token past an identifier stays within the list, because the list ends
// with EndOfFile.
TableExpr::Field Parser::parseTableField() {
    TableExpr::Field field;
    field.line = peek().line;
    if (match(TokenKind::LeftBracket)) {
        field.kind = TableFieldKind::Keyed;
        field.key = parseExpression();
        consume(TokenKind::RightBracket, "expected ']' after table key");
        consume(TokenKind::Assign, "expected '=' after table key");
    } else if (check(TokenKind::Identifier) && tokens[current + 1].kind == TokenKind::Assign) {
        field.kind = TableFieldKind::Named;
        field.name = TableKey::makeString(advance().text);
        advance();
    }
    field.value = parseExpression();
    return field;
}

} // namespace korvel::lua
