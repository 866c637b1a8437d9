// The parts of the token-level evaluator that compute nothing: its checks, and passing over an operand that
// `and` or `or` does not need.
#include "korvelscript/frontend/token_evaluator.h"

void TokenEvaluator::fail(const char* message, const char* missing) const {
    script.throwError(message, atEnd() ? kv::string_view(missing) : next->text.view());
}

void TokenEvaluator::expect(TokenKind kind, const char* message, const char* missing) {
    if (!pass(kind)) {
        fail(message, missing);
    }
}

Name& TokenEvaluator::expectName(const char* message, const char* missing) {
    if (next->name == nullptr) {
        fail(message, missing);
    }
    return *(next++)->name;
}

// A statement that a soft error has cut short owes no ending.
void TokenEvaluator::expectEnd(const char* message) const {
    if (!atEnd() && !script.shouldAbortForSoftRaisedError()) {
        fail(message, "");
    }
}

bool TokenEvaluator::atPrefixOperator() const {
    return at(TokenKind::Plus) || at(TokenKind::Minus) || at(TokenKind::Hash) || at(TokenKind::Bang);
}

// Steps over `not`, and says whether it was the nil value rather than a negation.
bool TokenEvaluator::passNotAsNil() {
    ++next;
    return atEnd() || isStandaloneNotBoundary(next->kind);
}

// Steps over the bracket of a computed key, and over nothing otherwise.
TokenEvaluator::TableEntry TokenEvaluator::beginTableEntry() {
    if (atEnd()) {
        fail("Unexpected end of table literal", "EOF");
    }
    if (pass(TokenKind::LeftBracket)) {
        return TableEntry::ComputedKey;
    }
    const TokenKind second = next[1].kind;
    return second == TokenKind::Colon || second == TokenKind::Assign ? TableEntry::NamedKey
                                                                     : TableEntry::Positional;
}

void TokenEvaluator::closeComputedKey() {
    if (!match(TokenKind::RightBracket)) {
        fail("Expected ']' after table key", "]");
    }
    if (!match(TokenKind::Colon) && !match(TokenKind::Assign)) {
        fail("Expected ':' after table key", ":");
    }
}

void TokenEvaluator::closeParenthesis() {
    if (!match(TokenKind::RightParen)) {
        script.throwError("Expected closing parenthesis", ")");
    }
}

void TokenEvaluator::closeIndex() {
    if (!match(TokenKind::RightBracket)) {
        script.throwError("Expected closing bracket", "]");
    }
}

void TokenEvaluator::failForOperand() const {
    if (atEnd()) {
        fail("Unexpected end of expression", "EOF");
    }
    script.currentToken = next;
    script.throwError(at(TokenKind::Number) ? "Invalid numeric format" : "Unknown token: " + next->text,
                      next->text);
}

void TokenEvaluator::skipExpression(int minPrecedence) {
    skipOperand();
    while (next->precedence >= minPrecedence) {
        skipNested(rightOperandPrecedence((next++)->op));
    }
}

void TokenEvaluator::skipNested(int minPrecedence) {
    const Nesting nesting(*this);
    skipExpression(minPrecedence);
}

// Unlike evaluating, this takes an index or a call after any primary, a number included.
void TokenEvaluator::skipOperand() {
    if (atPrefixOperator()) {
        take();
        skipNested(kUnaryPrecedence);
        return;
    }
    if (at(TokenKind::Not)) {
        if (!passNotAsNil()) {
            skipNested(kUnaryPrecedence);
        }
        return;
    }
    skipPrimary();
    while (at(TokenKind::LeftBracket) || at(TokenKind::LeftParen)) {
        if (take().kind == TokenKind::LeftParen) {
            readList(kArguments, [&] { skipNested(); });
        } else {
            skipNested();
            closeIndex();
        }
    }
}

void TokenEvaluator::skipPrimary() {
    if (match(TokenKind::LeftParen)) {
        skipNested();
        closeParenthesis();
    } else if (match(TokenKind::LeftBracket)) {
        readList(kArrayLiteral, [&] { skipNested(); });
    } else if (match(TokenKind::LeftBrace)) {
        readList(kTableLiteral, [&] { skipTableEntry(); });
    } else if (next->operand != nullptr || at(TokenKind::Number) || at(TokenKind::Ellipsis)) {
        take();
    } else {
        failForOperand();
    }
}

void TokenEvaluator::skipTableEntry() {
    const TableEntry entry = beginTableEntry();
    if (entry == TableEntry::ComputedKey) {
        skipNested();
        closeComputedKey();
    } else if (entry == TableEntry::NamedKey) {
        take();
        ++next;
    }
    skipNested();
}
