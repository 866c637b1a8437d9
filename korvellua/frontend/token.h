// The tokens of KorvelLua, and the one way in which the front end reports a syntax error. Operator nodes of
// the syntax tree keep their token's kind, so the evaluator dispatches on this enumeration too.
#pragma once

#include "runtime/support/string.h"

#include <cstdint>

namespace korvel::lua {

enum class TokenKind : uint8_t {
    Identifier,
    Integer,
    Float,
    String,

    LeftParen,
    RightParen,
    LeftBrace,
    RightBrace,
    LeftBracket,
    RightBracket,
    Comma,
    Semicolon,
    Dot,
    DotDot,
    Colon,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Hash,
    Assign,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,

    And,
    Break,
    Do,
    Else,
    Elseif,
    End,
    False,
    For,
    Function,
    If,
    In,
    Local,
    Nil,
    Not,
    Or,
    Return,
    Then,
    True,
    While,

    EndOfFile,
};

struct Token {
    TokenKind kind;
    kv::string text; // as written; for a string, its content with the escapes processed
    uint32_t line;
    uint32_t column;
};

// Throws kv::runtime_error with the text "chunkName:line:column: message".
[[noreturn, gnu::cold]] void failParse(const kv::string& chunkName, uint32_t line, uint32_t column,
                                       const kv::string& message);

} // namespace korvel::lua
