// What is known about a token once it has been read. A statement keeps its tokens as text, for error
// reports and bytecode files, and beside each a TokenAnalysis, so that running code never looks at the text.
// No word is reserved: "end" or "true" has a kind of its own and is an identifier all the same.
#pragma once

#include "runtime/support/string.h"
#include "runtime/support/string_view.h"

#include <cstdint>

enum class TokenKind : uint8_t {
    Unknown, // a word that is no name, number or literal, such as "a.b"
    Name,    // an identifier that is none of the words below
    Number,
    String,
    Ellipsis,

    True, // with its misspellings, as is False
    False,
    Not,
    If,
    ElseIf,
    Else,
    End,
    While,
    Repeat,
    Until,
    For,
    In,
    Function,
    Return,
    Break,
    Decay,
    Native,
    Local,

    LeftParen,
    RightParen,
    LeftBracket,
    RightBracket,
    LeftBrace,
    RightBrace,
    Comma,
    Colon,
    Semicolon,
    Bang,
    Hash,

    Or,  // "or" and "||"
    And, // "and" and "&&"
    Equal,
    NotEqual, // "!=" and "~="
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Plus,
    Minus,
    Star,
    Slash,
    Backslash,
    Percent,
    Caret,

    Assign,
    PlusAssign,
    MinusAssign,
    StarAssign,
    SlashAssign,
    BackslashAssign,
    PercentAssign,
    CaretAssign,
};

enum class BinaryOperatorKind : uint8_t {
    None,
    Or,
    And,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    Pow,
};

struct TokenAnalysis {
    bool isIdentifier = false;
    bool isTrue = false;
    bool isFalse = false;
    bool looksNumeric = false;
    bool isFloat = false;
    bool intParsed = false;
    bool floatParsed = false; // a number that is not an int, and within the range of a float
    TokenKind kind = TokenKind::Unknown;
    int32_t intValue = 0;
    float floatValue = 0;
    kv::string stringValue; // the decoded text of a string literal
};

constexpr int kLowestPrecedence = 1;
constexpr int kUnaryPrecedence = 7;

// How deep brackets, prefix operators and blocks may nest in a source text.
constexpr int kMaxSourceNesting = 1000;

constexpr bool isQuote(char c) {
    return c == '"' || c == '\'';
}

constexpr bool startsComment(kv::string_view text, size_t position) {
    return text[position] == '@' && text.substr(position).starts_with("@@");
}

TokenKind classifyToken(kv::string_view token);
// Knows only operators and punctuation.
TokenKind classifySymbol(kv::string_view token);

// Both enumerations list the binary operators in the same order.
constexpr BinaryOperatorKind classifyBinaryOperator(TokenKind kind) {
    if (kind < TokenKind::Or || kind > TokenKind::Caret) {
        return BinaryOperatorKind::None;
    }
    return static_cast<BinaryOperatorKind>(static_cast<int>(kind) - static_cast<int>(TokenKind::Or) + 1);
}

inline BinaryOperatorKind classifyBinaryOperator(kv::string_view token) {
    return classifyBinaryOperator(classifyToken(token));
}

constexpr int binaryOperatorPrecedence(BinaryOperatorKind kind) {
    switch (kind) {
    case BinaryOperatorKind::Or:
        return 1;
    case BinaryOperatorKind::And:
        return 2;
    case BinaryOperatorKind::Eq:
    case BinaryOperatorKind::Ne:
        return 3;
    case BinaryOperatorKind::Lt:
    case BinaryOperatorKind::Gt:
    case BinaryOperatorKind::Le:
    case BinaryOperatorKind::Ge:
        return 4;
    case BinaryOperatorKind::Add:
    case BinaryOperatorKind::Sub:
        return 5;
    case BinaryOperatorKind::Mul:
    case BinaryOperatorKind::Div:
    case BinaryOperatorKind::IntDiv:
    case BinaryOperatorKind::Mod:
        return 6;
    case BinaryOperatorKind::Pow:
        return 7;
    default:
        return 0;
    }
}

// "^" groups to the right, every other operator to the left.
constexpr int rightOperandPrecedence(BinaryOperatorKind kind) {
    return binaryOperatorPrecedence(kind) + (kind == BinaryOperatorKind::Pow ? 0 : 1);
}

constexpr bool isAssignmentOperator(TokenKind kind) {
    return kind >= TokenKind::Assign && kind <= TokenKind::CaretAssign;
}

// Whether a `not` that stands before this token is the nil value rather than a negation.
constexpr bool isStandaloneNotBoundary(TokenKind next) {
    switch (next) {
    case TokenKind::RightParen:
    case TokenKind::RightBracket:
    case TokenKind::RightBrace:
    case TokenKind::Comma:
    case TokenKind::Until:
    case TokenKind::End:
    case TokenKind::Else:
    case TokenKind::ElseIf:
        return true;
    default:
        return classifyBinaryOperator(next) != BinaryOperatorKind::None;
    }
}

inline bool isStandaloneNotBoundary(kv::string_view nextToken) {
    return nextToken.empty() || isStandaloneNotBoundary(classifyToken(nextToken));
}

bool isTrueToken(const kv::string& token);
bool isFalseToken(const kv::string& token);
bool tokenLooksNumeric(const kv::string& token);

// These take the whole text or nothing, and write `value` only on success.
bool parseIntStrict(const kv::string& text, int& value);
bool parseFloatStrict(const kv::string& text, float& value);

// The text that a string literal stands for; any other token comes back unchanged.
kv::string decodeStringToken(const kv::string& token);
