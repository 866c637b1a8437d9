/*
 * Cuts the source into tokens with a single cursor that only moves forward. `tokenize` alternates
 * between skipping blanks and comments and reading one token, whose first one or two bytes decide
 * which reader takes it. Every reader moves through `advance`, which keeps position, line and
 * column in step. The readers of unquoted tokens return only a kind, and `readToken` then cuts the
 * text out of the source between the start and the cursor. An error leaves as an exception from
 * `failParse`, so the caller never gets a partial list.
 */
#include "korvellua/frontend/lexer.h"

#include "runtime/numbers/number_text.h"
#include "runtime/support/ascii.h"
#include "runtime/support/exception.h"
#include "runtime/support/text.h"

namespace korvel::lua {
namespace {

struct Spelling {
    kv::string_view text;
    TokenKind kind;
};

constexpr Spelling kKeywords[] = {
    {"and", TokenKind::And},       {"break", TokenKind::Break},   {"do", TokenKind::Do},
    {"else", TokenKind::Else},     {"elseif", TokenKind::Elseif}, {"end", TokenKind::End},
    {"false", TokenKind::False},   {"for", TokenKind::For},       {"function", TokenKind::Function},
    {"if", TokenKind::If},         {"in", TokenKind::In},         {"local", TokenKind::Local},
    {"nil", TokenKind::Nil},       {"not", TokenKind::Not},       {"or", TokenKind::Or},
    {"return", TokenKind::Return}, {"then", TokenKind::Then},     {"true", TokenKind::True},
    {"while", TokenKind::While},
};

// The symbols of two bytes stand before those of one, so the first that fits is the longest.
constexpr Spelling kSymbols[] = {
    {"..", TokenKind::DotDot},    {"==", TokenKind::Equal},        {"~=", TokenKind::NotEqual},
    {"<=", TokenKind::LessEqual}, {">=", TokenKind::GreaterEqual}, {"(", TokenKind::LeftParen},
    {")", TokenKind::RightParen}, {"=", TokenKind::Assign},        {",", TokenKind::Comma},
    {".", TokenKind::Dot},        {"[", TokenKind::LeftBracket},   {"]", TokenKind::RightBracket},
    {"{", TokenKind::LeftBrace},  {"}", TokenKind::RightBrace},    {"+", TokenKind::Plus},
    {"-", TokenKind::Minus},      {"*", TokenKind::Star},          {"/", TokenKind::Slash},
    {"%", TokenKind::Percent},    {"#", TokenKind::Hash},          {"<", TokenKind::Less},
    {">", TokenKind::Greater},    {":", TokenKind::Colon},         {";", TokenKind::Semicolon},
};

bool isNameByte(int c) {
    return kv::isalnum(c) || c == '_';
}

char unescape(char code) {
    return code == '0' ? '\0' : kv::unescape(code);
}

} // namespace

void failParse(const kv::string& chunkName, uint32_t line, uint32_t column, const kv::string& message) {
    throw kv::runtime_error(chunkName + ":" + kv::to_string(line) + ":" + kv::to_string(column) + ": " +
                            message);
}

// Skipping comes before each test for the end, so blanks or a comment at the end of the source do
// not start a token.
kv::vector<Token> Lexer::tokenize() {
    kv::vector<Token> tokens;
    for (skipSpaceAndComments(); !atEnd(); skipSpaceAndComments()) {
        tokens.push_back(readToken());
    }
    tokens.push_back({TokenKind::EndOfFile, {}, line, column});
    return tokens;
}

// Past the end this gives '\0', which a zero byte in the source gives as well. Loops therefore ask
// `atEnd` and do not rely on the value.
char Lexer::peek(uint32_t ahead) const {
    return position + ahead < source.size() ? source[position + ahead] : '\0';
}

// The caller must have checked that a byte is left, as there is no test here.
char Lexer::advance() {
    const char c = source[position++];
    if (c == '\n') {
        ++line;
        column = 1;
    } else {
        ++column;
    }
    return c;
}

bool Lexer::match(char expected) {
    if (atEnd() || peek() != expected) {
        return false;
    }
    advance();
    return true;
}

// The second byte is looked at first, so nothing is consumed unless both fit: at `-x` the cursor
// stays on the minus.
bool Lexer::matchPair(char expected) {
    return peek(1) == expected && match(expected) && match(expected);
}

void Lexer::skipWhile(bool (*belongs)(int)) {
    while (!atEnd() && belongs(peek())) {
        advance();
    }
}

// Each pass takes one comment and the blanks after it. After `--`, a `[[` starts a long comment,
// which is read like a long string and thrown away; any other comment stops before the newline,
// and the blanks take that.
void Lexer::skipSpaceAndComments() {
    for (skipWhile(kv::isspace); matchPair('-'); skipWhile(kv::isspace)) {
        if (matchPair('[')) {
            readLongString(line, column);
        } else {
            skipWhile([](int c) { return c != '\n'; });
        }
    }
}

Token Lexer::readToken() {
    // Line and column are taken before anything is consumed, so they point at the token's first
    // byte. The kind starts as String, and only the unquoted branch changes it.
    Token token{TokenKind::String, {}, line, column};
    const uint32_t start = position;
    const char first = peek();
    if (first == '"' || first == '\'') {
        token.text = sharedText(readShortString());
    } else if (matchPair('[')) {
        token.text = readLongString(token.line, token.column);
    } else {
        token.kind = readUnquoted();
        token.text = sharedText({source.data() + start, position - start});
    }
    return token;
}

// Digits are tested first because `isNameByte` accepts them too, and `12` would otherwise be read
// as a name.
TokenKind Lexer::readUnquoted() {
    if (kv::isdigit(peek())) {
        return readNumber();
    }
    return isNameByte(peek()) ? readName() : readSymbol();
}

TokenKind Lexer::readNumber() {
    if (advance() == '0' && (match('x') || match('X'))) {
        skipWhile(kv::isxdigit);
        return TokenKind::Integer;
    }
    skipWhile(kv::isdigit);
    // A dot belongs to the number only if a digit follows it. `3.25` is one Float, while `1..2`
    // gives Integer, DotDot, Integer. The digit is checked before `match` consumes the dot.
    if (!kv::isdigit(peek(1)) || !match('.')) {
        return TokenKind::Integer;
    }
    skipWhile(kv::isdigit);
    return TokenKind::Float;
}

// The name is read to its end before it is compared, so `endless` is an identifier and not the
// keyword `end`.
TokenKind Lexer::readName() {
    const uint32_t start = position;
    skipWhile(isNameByte);
    const kv::string_view name(source.data() + start, position - start);
    for (const Spelling& keyword : kKeywords) {
        if (keyword.text == name) {
            return keyword.kind;
        }
    }
    return TokenKind::Identifier;
}

TokenKind Lexer::readSymbol() {
    for (const Spelling& symbol : kSymbols) {
        const bool isPair = symbol.text.size() == 2;
        if (symbol.text[0] == peek() && (!isPair || symbol.text[1] == peek(1))) {
            advance();
            if (isPair) {
                advance();
            }
            return symbol.kind;
        }
    }
    if (peek() == '~') {
        failParse(chunkName, line, column, "unexpected '~'");
    }
    failParse(chunkName, line, column, "unexpected character '" + kv::string(1, peek()) + "'");
}

// Only the quote that opened the string closes it; the other kind is content. Errors point at the
// opening quote, not at the place where the source ran out.
kv::string Lexer::readShortString() {
    const uint32_t openLine = line;
    const uint32_t openColumn = column;
    const char quote = advance();
    kv::string text;
    while (!match(quote)) {
        if (atEnd()) {
            failParse(chunkName, openLine, openColumn, "unterminated string literal");
        }
        // The byte after a backslash is taken here, before the loop can test it as a closing
        // quote, so `"a\"b"` yields a"b.
        const bool isEscape = match('\\');
        if (atEnd()) {
            failParse(chunkName, openLine, openColumn, "unterminated string escape");
        }
        text.push_back(isEscape ? unescape(advance()) : advance());
    }
    return text;
}

// The caller has already consumed the opening brackets. A single `]` is content, so `a]b]]` yields
// a]b, and backslashes have no special meaning.
kv::string Lexer::readLongString(uint32_t openLine, uint32_t openColumn) {
    kv::string text;
    while (!matchPair(']')) {
        if (atEnd()) {
            failParse(chunkName, openLine, openColumn, "unterminated long string literal");
        }
        text.push_back(advance());
    }
    return text;
}

// The key of the map is the string that is handed out; the bool carries nothing. Looking up by
// view means a new string is built only for a text not met before.
kv::string Lexer::sharedText(kv::string_view text) {
    if (const auto known = texts.find(text); known != texts.end()) {
        return known->first;
    }
    kv::string fresh(text);
    texts[fresh] = true;
    return fresh;
}

} // namespace korvel::lua
