#include "korvelnoxa/frontend/lexer.h"

#include "korvelnoxa/frontend/errors.h"
#include "runtime/support/ascii.h"
#include "runtime/support/text.h"

#include <utility>

namespace korvel::ruby {
namespace {

struct Spelling {
    kv::string_view text;
    TokenKind kind;
};

constexpr Spelling kKeywords[] = {
    {"if", TokenKind::If},         {"elsif", TokenKind::Elsif}, {"else", TokenKind::Else},
    {"end", TokenKind::End},       {"while", TokenKind::While}, {"def", TokenKind::Def},
    {"return", TokenKind::Return}, {"true", TokenKind::True},   {"false", TokenKind::False},
    {"nil", TokenKind::Nil},       {"then", TokenKind::Then},   {"do", TokenKind::Do},
    {"and", TokenKind::And},       {"or", TokenKind::Or},       {"not", TokenKind::Not},
};

// A two-byte operator stands before the operator that is its first byte.
constexpr Spelling kPunctuation[] = {
    {"(", TokenKind::LeftParen},    {")", TokenKind::RightParen}, {",", TokenKind::Comma},
    {"==", TokenKind::EqualEqual},  {"=", TokenKind::Assign},     {"[", TokenKind::LeftBracket},
    {"]", TokenKind::RightBracket}, {";", TokenKind::Semicolon},  {"+", TokenKind::Plus},
    {"-", TokenKind::Minus},        {"*", TokenKind::Star},       {"/", TokenKind::Slash},
    {"%", TokenKind::Percent},      {"!=", TokenKind::BangEqual}, {"!", TokenKind::Bang},
    {"<=", TokenKind::LessEqual},   {"<", TokenKind::Less},       {">=", TokenKind::GreaterEqual},
    {">", TokenKind::Greater},      {"&&", TokenKind::AndAnd},    {"||", TokenKind::OrOr},
};

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

bool startsName(char c) {
    return kv::isalpha(c) || c == '_';
}

bool continuesName(char c) {
    return startsName(c) || kv::isdigit(c) || c == '?' || c == '!';
}

class Lexer {
public:
    Lexer(const kv::string& source, const kv::string& chunkName) : source(source), chunkName(chunkName) {}

    Token next() {
        skipBlanksAndComment();
        start = position;
        if (atEnd()) {
            return makeToken(TokenKind::EndOfFile, {});
        }
        const char c = peek();
        if (isLineBreak(c)) {
            return readNewline();
        }
        if (kv::isdigit(c)) {
            return readNumber();
        }
        if (startsName(c)) {
            return readName();
        }
        return c == '"' || c == '\'' ? readString() : readPunctuation();
    }

private:
    bool atEnd() const { return position >= source.size(); }
    char peek(size_t ahead = 0) const {
        return position + ahead < source.size() ? source[position + ahead] : 0;
    }
    kv::string_view lexeme() const { return source.substr(start, position - start); }
    uint32_t column() const { return static_cast<uint32_t>(start - lineStart + 1); }

    Token makeToken(TokenKind kind, kv::string text) const { return {kind, std::move(text), line, column()}; }

    [[noreturn]] void failAtToken(const kv::string& message) const {
        fail(formatError(chunkName, line, column(), message));
    }

    void skipBlanksAndComment() {
        while (kv::isspace(peek()) && !isLineBreak(peek())) {
            ++position;
        }
        if (peek() == '#') {
            while (!atEnd() && !isLineBreak(peek())) {
                ++position;
            }
        }
    }

    void skipDigits() {
        while (kv::isdigit(peek())) {
            ++position;
        }
    }

    Token readNewline() {
        Token token = makeToken(TokenKind::Newline, "\n");
        position += peek() == '\r' && peek(1) == '\n' ? 2 : 1;
        ++line;
        lineStart = position;
        return token;
    }

    Token readNumber() {
        skipDigits();
        const bool hasFraction = peek() == '.' && kv::isdigit(peek(1));
        if (hasFraction) {
            ++position;
            skipDigits();
        }
        return makeToken(hasFraction ? TokenKind::Float : TokenKind::Integer, kv::string(lexeme()));
    }

    Token readName() {
        while (continuesName(peek())) {
            ++position;
        }
        const kv::string_view name = lexeme();
        for (const Spelling& keyword : kKeywords) {
            if (keyword.text == name) {
                return makeToken(keyword.kind, kv::string(name));
            }
        }
        return makeToken(TokenKind::Identifier, kv::string(name));
    }

    Token readString() {
        const char quote = source[position++];
        kv::string contents;
        while (!atEnd() && !isLineBreak(peek())) {
            char c = source[position++];
            if (c == quote) {
                return makeToken(TokenKind::String, std::move(contents));
            }
            if (c == '\\') {
                if (atEnd()) {
                    failAtToken("unterminated string escape");
                }
                c = kv::unescape(source[position++]);
            }
            contents.push_back(c);
        }
        failAtToken("unterminated string literal");
    }

    Token readPunctuation() {
        for (const auto& [text, kind] : kPunctuation) {
            if (text[0] == peek() && (text.size() == 1 || text[1] == peek(1))) {
                position += text.size();
                return makeToken(kind, kv::string(text));
            }
        }
        if (peek() == '&') {
            failAtToken("unexpected '&', use '&&'");
        }
        if (peek() == '|') {
            failAtToken("unexpected '|', use '||'");
        }
        failAtToken("unexpected character '" + kv::string(source.substr(position, 1)) + "'");
    }

    kv::string_view source;
    const kv::string& chunkName;
    size_t position = 0;
    size_t start = 0; // of the token being read
    size_t lineStart = 0;
    uint32_t line = 1;
};

} // namespace

kv::vector<Token> tokenize(const kv::string& source, const kv::string& chunkName) {
    Lexer lexer(source, chunkName);
    kv::vector<Token> tokens;
    do {
        tokens.push_back(lexer.next());
    } while (tokens.back().kind != TokenKind::EndOfFile);
    return tokens;
}

} // namespace korvel::ruby
