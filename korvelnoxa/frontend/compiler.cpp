#include "korvelnoxa/frontend/compiler.h"

#include "korvelnoxa/frontend/errors.h"
#include "runtime/numbers/number_text.h"
#include "runtime/support/guards.h"
#include "runtime/support/span.h"
#include "runtime/support/stack_guard.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace korvel::ruby {
namespace {

struct InfixOperator {
    TokenKind token;
    OpCode op;
};

constexpr InfixOperator kOrOperators[] = {{TokenKind::Or, OpCode::Or}, {TokenKind::OrOr, OpCode::Or}};
constexpr InfixOperator kAndOperators[] = {{TokenKind::And, OpCode::And}, {TokenKind::AndAnd, OpCode::And}};
constexpr InfixOperator kEqualityOperators[] = {{TokenKind::EqualEqual, OpCode::Eq},
                                                {TokenKind::BangEqual, OpCode::Ne}};
constexpr InfixOperator kComparisonOperators[] = {{TokenKind::Less, OpCode::Lt},
                                                  {TokenKind::LessEqual, OpCode::Le},
                                                  {TokenKind::Greater, OpCode::Gt},
                                                  {TokenKind::GreaterEqual, OpCode::Ge}};
constexpr InfixOperator kTermOperators[] = {{TokenKind::Plus, OpCode::Add}, {TokenKind::Minus, OpCode::Sub}};
constexpr InfixOperator kFactorOperators[] = {
    {TokenKind::Star, OpCode::Mul}, {TokenKind::Slash, OpCode::Div}, {TokenKind::Percent, OpCode::Mod}};

using TokenKinds = std::initializer_list<TokenKind>;

class Compiler {
public:
    Compiler(kv::vector<Token> tokens, const kv::string& chunkName)
        : tokens(std::move(tokens)), chunkName(chunkName) {}

    Program compile() {
        program.name = chunkName;
        compileBlock(addFunction("<main>", {}), {});
        return std::move(program);
    }

private:
    // The token cursor

    const Token& peek() const { return tokens[current]; }
    bool check(TokenKind kind) const { return peek().kind == kind; }

    bool checkAny(TokenKinds kinds) const {
        return std::find(kinds.begin(), kinds.end(), peek().kind) != kinds.end();
    }

    const Token& advance() { return check(TokenKind::EndOfFile) ? peek() : tokens[current++]; }

    bool match(TokenKind kind) {
        const bool found = check(kind);
        if (found) {
            advance();
        }
        return found;
    }

    const Token& consume(TokenKind kind, const char* message) {
        if (!check(kind)) {
            failAt(peek(), message);
        }
        return advance();
    }

    void skipSeparators() {
        while (checkAny({TokenKind::Newline, TokenKind::Semicolon})) {
            advance();
        }
    }

    void consumeOptionalClauseSeparator() {
        if (checkAny({TokenKind::Then, TokenKind::Do})) {
            advance();
        }
        skipSeparators();
    }

    [[noreturn, gnu::cold, gnu::noinline]] void failAt(const Token& token, const char* message) const {
        fail(formatError(chunkName, token.line, token.column, message));
    }

    int deeperNesting() const {
        if (nesting > kMaxSourceNesting || kv::stackExhausted()) {
            failAt(peek(), "source is nested too deeply");
        }
        return nesting + 1;
    }

    // The program being built

    int addFunction(const kv::string& name, kv::vector<kv::string> params) {
        program.functions.emplace_back();
        program.functions.back().name = name;
        program.functions.back().params = std::move(params);
        return static_cast<int>(program.functions.size() - 1);
    }

    int addConstant(const RubyValue& value) {
        program.constants.push_back(value);
        return static_cast<int>(program.constants.size() - 1);
    }

    int nextIndex(int function) const {
        return static_cast<int>(program.functions[function].instructions.size());
    }

    void emit(int function, OpCode op, int a, int b, uint32_t line) {
        program.functions[function].instructions.push_back({op, a, b, line});
    }

    int emitJump(int function, OpCode op, uint32_t line) {
        emit(function, op, -1, 0, line);
        return nextIndex(function) - 1;
    }

    void patchJump(int function, int jump) {
        program.functions[function].instructions[jump].a = nextIndex(function);
    }

    // Statements

    void compileBlock(int function, TokenKinds terminators) {
        skipSeparators();
        while (!check(TokenKind::EndOfFile) && !checkAny(terminators)) {
            compileStatement(function);
            skipSeparators();
        }
    }

    void compileBody(int function, TokenKinds terminators) {
        kv::ScopedValue level(nesting, deeperNesting());
        consumeOptionalClauseSeparator();
        compileBlock(function, terminators);
    }

    void compileStatement(int function) {
        switch (peek().kind) {
        case TokenKind::If:
            return compileIf(function);
        case TokenKind::While:
            return compileWhile(function);
        case TokenKind::Def:
            return compileDef(function);
        case TokenKind::Return:
            return compileReturn(function);
        default:
            return compileSimpleStatement(function);
        }
    }

    void compileIf(int function) {
        kv::vector<int> exits;
        do {
            const uint32_t line = advance().line;
            compileExpression(function);
            const int skip = emitJump(function, OpCode::JumpIfFalse, line);
            compileBody(function, {TokenKind::Elsif, TokenKind::Else, TokenKind::End});
            exits.push_back(emitJump(function, OpCode::Jump, line));
            patchJump(function, skip);
        } while (check(TokenKind::Elsif));
        if (match(TokenKind::Else)) {
            compileBody(function, {TokenKind::End});
        }
        consume(TokenKind::End, "expected 'end' after if block");
        for (const int exit : exits) {
            patchJump(function, exit);
        }
    }

    void compileWhile(int function) {
        const uint32_t line = advance().line;
        const int start = nextIndex(function);
        compileExpression(function);
        const int exit = emitJump(function, OpCode::JumpIfFalse, line);
        compileBody(function, {TokenKind::End});
        emit(function, OpCode::Jump, start, 0, line);
        consume(TokenKind::End, "expected 'end' after while block");
        patchJump(function, exit);
    }

    void compileDef(int function) {
        const uint32_t line = advance().line;
        const Token& name = consume(TokenKind::Identifier, "expected function name after 'def'");
        const int defined = addFunction(name.text, readParameters());
        compileBody(defined, {TokenKind::End});
        consume(TokenKind::End, "expected 'end' after function body");
        emit(function, OpCode::DefineFunction, addConstant(name.text), defined, line);
    }

    kv::vector<kv::string> readParameters() {
        kv::vector<kv::string> params;
        if (match(TokenKind::LeftParen) && !match(TokenKind::RightParen)) {
            do {
                params.push_back(consume(TokenKind::Identifier, "expected parameter name").text);
            } while (match(TokenKind::Comma));
            consume(TokenKind::RightParen, "expected ')' after parameter list");
        }
        return params;
    }

    void compileReturn(int function) {
        const uint32_t line = advance().line;
        if (checkAny({TokenKind::Elsif, TokenKind::Else, TokenKind::End, TokenKind::EndOfFile,
                      TokenKind::Semicolon, TokenKind::Newline})) {
            emit(function, OpCode::LoadConst, addConstant(nullptr), 0, line);
        } else {
            compileExpression(function);
        }
        emit(function, OpCode::Return, 0, 0, line);
    }

    bool startsAssignment() const {
        return check(TokenKind::Identifier) && tokens[current + 1].kind == TokenKind::Assign;
    }

    void compileAssignment(int function) {
        const Token& name = advance();
        advance();
        compileExpression(function);
        emit(function, OpCode::StoreName, addConstant(name.text), 0, name.line);
    }

    void compileSimpleStatement(int function) {
        const uint32_t line = peek().line;
        if (startsAssignment()) {
            compileAssignment(function);
        } else {
            compileExpression(function);
        }
        emit(function, OpCode::Pop, 0, 0, line);
    }

    // Expressions, from the loosest binding to the tightest

    template <void (Compiler::*compileOperand)(int)>
    void compileInfix(int function, kv::span<const InfixOperator> operators) {
        (this->*compileOperand)(function);
        while (const InfixOperator* infix = findOperator(operators)) {
            const uint32_t line = advance().line;
            (this->*compileOperand)(function);
            emit(function, infix->op, 0, 0, line);
        }
    }

    const InfixOperator* findOperator(kv::span<const InfixOperator> operators) const {
        for (const InfixOperator& infix : operators) {
            if (check(infix.token)) {
                return &infix;
            }
        }
        return nullptr;
    }

    void compileExpression(int function) { compileInfix<&Compiler::compileAnd>(function, kOrOperators); }
    void compileAnd(int function) { compileInfix<&Compiler::compileEquality>(function, kAndOperators); }
    void compileEquality(int function) {
        compileInfix<&Compiler::compileComparison>(function, kEqualityOperators);
    }
    void compileComparison(int function) {
        compileInfix<&Compiler::compileTerm>(function, kComparisonOperators);
    }
    void compileTerm(int function) { compileInfix<&Compiler::compileFactor>(function, kTermOperators); }
    void compileFactor(int function) { compileInfix<&Compiler::compileUnary>(function, kFactorOperators); }

    void compileUnary(int function) {
        kv::ScopedValue level(nesting, deeperNesting());
        if (checkAny({TokenKind::Minus, TokenKind::Bang, TokenKind::Not})) {
            const Token& prefix = advance();
            compileUnary(function);
            emit(function, prefix.kind == TokenKind::Minus ? OpCode::Neg : OpCode::Not, 0, 0, prefix.line);
        } else {
            compilePrimary(function);
            compilePostfixes(function);
        }
    }

    void compilePrimary(int function) {
        const Token& token = advance();
        if (token.kind == TokenKind::LeftParen) {
            compileExpression(function);
            consume(TokenKind::RightParen, "expected ')' after expression");
        } else if (token.kind == TokenKind::LeftBracket) {
            const int count = compileList(function, TokenKind::RightBracket);
            consume(TokenKind::RightBracket, "expected ']' after array literal");
            emit(function, OpCode::MakeArray, count, 0, token.line);
        } else {
            const OpCode op = token.kind == TokenKind::Identifier ? OpCode::LoadName : OpCode::LoadConst;
            emit(function, op, addConstant(constantOf(token)), 0, token.line);
        }
    }

    void compilePostfixes(int function) {
        while (checkAny({TokenKind::LeftParen, TokenKind::LeftBracket})) {
            const Token& opening = advance();
            if (opening.kind == TokenKind::LeftParen) {
                const int count = compileList(function, TokenKind::RightParen);
                const Token& closing = consume(TokenKind::RightParen, "expected ')' after arguments");
                emit(function, OpCode::Call, count, 0, closing.line);
            } else {
                compileExpression(function);
                consume(TokenKind::RightBracket, "expected ']' after index expression");
                emit(function, OpCode::Index, 0, 0, opening.line);
            }
        }
    }

    int compileList(int function, TokenKind closing) {
        int count = 0;
        if (!check(closing)) {
            do {
                compileExpression(function);
                ++count;
            } while (match(TokenKind::Comma));
        }
        return count;
    }

    RubyValue constantOf(const Token& token) const {
        switch (token.kind) {
        case TokenKind::Integer:
            return integerOf(token);
        case TokenKind::Float:
            return *kv::stod(token.text);
        case TokenKind::String:
        case TokenKind::Identifier:
            return token.text;
        case TokenKind::True:
            return true;
        case TokenKind::False:
            return false;
        case TokenKind::Nil:
            return nullptr;
        default:
            failAt(token, "expected expression");
        }
    }

    long long integerOf(const Token& token) const {
        const std::optional<long long> number = kv::stoll(token.text);
        if (!number) {
            failAt(token, "integer literal is out of range");
        }
        return *number;
    }

    kv::vector<Token> tokens;
    kv::string chunkName;
    size_t current = 0;
    int nesting = 0;
    Program program;
};

} // namespace

Program compileProgram(kv::vector<Token> tokens, const kv::string& chunkName) {
    return Compiler(std::move(tokens), chunkName).compile();
}

} // namespace korvel::ruby
