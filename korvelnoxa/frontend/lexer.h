// Source text to tokens. A chunk is tokenised whole before anything is compiled, so a lexical error
// anywhere in it is reported ahead of every syntax error.
#pragma once

#include "runtime/support/string.h"
#include "runtime/support/vector.h"

#include <cstdint>

namespace korvel::ruby {

enum class TokenKind : uint8_t {
    Identifier,
    Integer,
    Float,
    String,
    LeftParen,
    RightParen,
    LeftBracket,
    RightBracket,
    Comma,
    Semicolon,
    Newline,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Bang,
    Assign,
    EqualEqual,
    BangEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    AndAnd,
    OrOr,
    If,
    Elsif,
    Else,
    End,
    While,
    Def,
    Return,
    True,
    False,
    Nil,
    Then,
    Do,
    And,
    Or,
    Not,
    EndOfFile = 42,
};

struct Token {
    TokenKind kind;
    kv::string text; // of a string literal: its decoded contents
    uint32_t line;
    uint32_t column;
};

// The last token is always EndOfFile.
kv::vector<Token> tokenize(const kv::string& source, const kv::string& chunkName);

} // namespace korvel::ruby
