// Turns a whole chunk into tokens before the parser sees any of them. Tokens of the same text share one
// string, so a field name is usually recognised at run time without comparing its bytes.
#pragma once

#include "korvellua/frontend/token.h"
#include "runtime/support/string_view.h"
#include "runtime/support/unordered_map.h"
#include "runtime/support/vector.h"

namespace korvel::lua {

class Lexer {
public:
    Lexer(const kv::string& source, const kv::string& chunkName) : source(source), chunkName(chunkName) {}

    // The list ends with exactly one EndOfFile.
    kv::vector<Token> tokenize();

private:
    bool atEnd() const { return position >= source.size(); }
    char peek(uint32_t ahead = 0) const;
    char advance();
    bool match(char expected);
    bool matchPair(char expected);
    void skipWhile(bool (*belongs)(int));

    void skipSpaceAndComments();
    Token readToken();
    TokenKind readUnquoted();
    TokenKind readNumber();
    TokenKind readName();
    TokenKind readSymbol();
    kv::string readShortString();
    kv::string readLongString(uint32_t openLine, uint32_t openColumn);
    kv::string sharedText(kv::string_view text);

    const kv::string source;
    const kv::string chunkName;
    uint32_t position = 0;
    uint32_t line = 1;
    uint32_t column = 1;
    kv::unordered_map<kv::string, bool> texts;
};

} // namespace korvel::lua
