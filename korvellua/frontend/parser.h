// A recursive-descent parser without error recovery: the first syntax error ends the chunk. Nesting is
// bounded; a flat chain of operators or suffixes may have any length.
#pragma once

#include "korvellua/frontend/syntax_tree.h"
#include "runtime/support/guards.h"

#include <initializer_list>

namespace korvel::lua {

// Blocks, brackets and unary operators, counted together.
inline constexpr uint32_t kMaxSourceNesting = 1000;
inline constexpr char kSourceTooDeep[] = "source is nested too deeply";

class Parser {
public:
    Parser(kv::vector<Token> tokens, const kv::string& chunkName)
        : tokens(std::move(tokens)), chunkName(chunkName) {}

    Block parseChunk() { return parseBlock({}); }

private:
    // parser.cpp
    const Token& peek() const { return tokens[current]; }
    bool check(TokenKind kind) const { return peek().kind == kind; }
    bool checkAny(std::initializer_list<TokenKind> kinds) const;
    const Token& advance();
    bool match(TokenKind kind);
    const Token& consume(TokenKind kind, const char* message);
    [[noreturn, gnu::cold]] void errorAt(const Token& token, const char* message) const;
    void skipSemicolons();
    kv::ScopedValue<uint32_t> descend();

    Block parseBlock(std::initializer_list<TokenKind> terminators);
    Block parseBlockToEnd(const char* missingEnd);
    // Parses the body of a scope, and notes whether a function is written in it.
    void parseBody(ScopedBlock& block, std::initializer_list<TokenKind> terminators);
    StmtPtr parseStatement();
    StmtPtr parseIf();
    IfStmt::Branch parseBranch(const char* missingThen);
    StmtPtr parseWhile();
    StmtPtr parseFor();
    StmtPtr parseNumericFor(const kv::string& variable, uint32_t line);
    StmtPtr parseGenericFor(const kv::string& firstVariable, uint32_t line);
    StmtPtr parseReturn();
    StmtPtr parseLocal();
    ExprPtr parseFunctionPath();
    StmtPtr parseFunctionDeclaration(const Token& functionToken, bool isLocal);
    StmtPtr parseAssignmentOrCall();
    kv::shared_ptr<FunctionExpr> parseFunctionBody(uint32_t line);
    AssignTarget asAssignTarget(const ExprPtr& expression) const;

    // parse_expressions.cpp
    ExprList parseExpressionList();
    ExprPtr parseExpression();
    ExprPtr parseAnd();
    ExprPtr parseComparison();
    ExprPtr parseConcat();
    ExprPtr parseSum();
    ExprPtr parseFactor();
    ExprPtr parseUnary();
    ExprPtr parsePrefixExpression();
    template <ExprPtr (Parser::*parseOperand)(), TokenKind... operators>
    ExprPtr parseLeftAssociative();
    ExprPtr parsePrimary();
    ExprPtr parseLiteral();
    ExprPtr parseSuffix(ExprPtr object);
    ExprPtr parseIndex(ExprPtr object);
    ExprPtr parseCall(ExprPtr callee);
    ExprPtr parseMethodCall(ExprPtr receiver);
    ExprPtr parseField(ExprPtr object);
    ExprList parseArguments();
    ExprPtr parseTable();
    TableExpr::Field parseTableField();

    // Joins the links of a left-leaning chain, and cuts it into the segments of a ChainExpr as it grows.
    class ChainCutter {
    public:
        // The expression that the next link takes as its left side in place of `left`.
        ExprPtr link(ExprPtr left);

    private:
        ChainExpr* start = nullptr;
        uint32_t links = 0;
    };

    const kv::vector<Token> tokens;
    const kv::string chunkName;
    uint32_t current = 0;
    uint32_t nesting = 0;
    uint32_t functionsParsed = 0;
};

} // namespace korvel::lua
