// The evaluator that knows the whole expression language. It parses and evaluates in one pass over a
// statement's tokens, so a malformed expression is reported only when it is reached, and a long flat chain
// takes no stack. Only nil and false are false here.
//
// Statements read their own punctuation through it too. That leaves no trace, while each token that an
// expression takes becomes the one that a later error is reported near.
#pragma once

#include "korvelscript/frontend/linked_program.h"
#include "korvelscript/korvelscript.h"

class TokenEvaluator {
public:
    TokenEvaluator(KorvelScript& interpreter, const Token* first) : script(interpreter), next(first) {}

    // Each stops at the first token that is no part of the expression.
    Variable evaluateExpression() { return expression(kLowestPrecedence); }
    bool evaluateCondition() { return KorvelScript::isTruthy(evaluateExpression()); }
    void skipExpression(int minPrecedence = kLowestPrecedence);

    const Token* position() const { return next; }
    bool atEnd() const { return next->isEnd; }
    bool at(TokenKind kind) const { return next->kind == kind; }

    // Steps over the next token if it is of this kind.
    bool pass(TokenKind kind) {
        const bool found = at(kind);
        next += found ? 1 : 0;
        return found;
    }

    // A failure is reported near the next token, or near `missing` when the tokens have ended.
    [[noreturn, gnu::cold]] void fail(const char* message, const char* missing) const;
    void expect(TokenKind kind, const char* message, const char* missing);
    Name& expectName(const char* message, const char* missing);
    void expectEnd(const char* message) const;

private:
    struct ListSyntax {
        TokenKind closer;
        const char* closerText;
        const char* message; // for an item that neither a comma nor the closer follows
        bool mayEndWithComma;
    };
    static constexpr ListSyntax kArguments = {TokenKind::RightParen, ")",
                                              "Expected ',' or ')' after function argument", false};
    static constexpr ListSyntax kArrayLiteral = {TokenKind::RightBracket, "]",
                                                 "Expected ',' or ']' in array literal", true};
    static constexpr ListSyntax kTableLiteral = {TokenKind::RightBrace, "}",
                                                 "Expected ',' or '}' in table literal", true};

    class Nesting;
    enum class TableEntry : uint8_t { ComputedKey, NamedKey, Positional };

    const Token& take() {
        script.currentToken = next;
        return *next++;
    }

    bool match(TokenKind kind) {
        if (!at(kind)) {
            return false;
        }
        take();
        return true;
    }

    // The grammar that evaluating and skipping share.
    template <class Item>
    void readList(const ListSyntax& syntax, Item item);
    bool atPrefixOperator() const;
    bool passNotAsNil();
    TableEntry beginTableEntry();
    void closeComputedKey();
    void closeParenthesis();
    void closeIndex();
    [[noreturn, gnu::cold]] void failForOperand() const;

    Variable expression(int minPrecedence);
    Variable nestedExpression(int minPrecedence = kLowestPrecedence);
    void applyOperator(Variable& left);
    Variable operand();
    Variable prefixOperation();
    Variable primary();
    Variable withSuffixes(Variable value);
    Variable element(const Variable& container);
    Variable callResult(const Variable& callee);
    Variable arrayLiteral();
    Variable tableLiteral();
    kv::string namedKey();
    Variable variadicArguments() const;

    void skipNested(int minPrecedence = kLowestPrecedence);
    void skipOperand();
    void skipPrimary();
    void skipTableEntry();

    KorvelScript& script;
    const Token* next;
    int depth = 0;
};

// One level of brackets, prefix operators or powers.
class TokenEvaluator::Nesting {
public:
    explicit Nesting(TokenEvaluator& evaluator) : depth(evaluator.depth) {
        if (++depth > kMaxSourceNesting) {
            evaluator.fail("Expression is nested too deeply", "EOF");
        }
        requireStackRoom();
    }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() { --depth; }

private:
    int& depth;
};

// Reads the items after an opening bracket, and the closing one.
template <class Item>
inline void TokenEvaluator::readList(const ListSyntax& syntax, Item item) {
    if (match(syntax.closer)) {
        return;
    }
    do {
        item();
        if (match(syntax.closer)) {
            return;
        }
        if (!match(TokenKind::Comma)) {
            fail(syntax.message, syntax.closerText);
        }
    } while (!syntax.mayEndWithComma || !match(syntax.closer));
}
