#include "korvelscript/frontend/token.h"

#include "korvelscript/korvelscript.h"
#include "runtime/numbers/number_text.h"
#include "runtime/numbers/strto.h"
#include "runtime/support/ascii.h"
#include "runtime/support/text.h"

namespace {

struct Spelling {
    kv::string_view text;
    TokenKind kind;
};

constexpr Spelling kWords[] = {
    {"end", TokenKind::End},           {"if", TokenKind::If},         {"elseif", TokenKind::ElseIf},
    {"else", TokenKind::Else},         {"while", TokenKind::While},   {"repeat", TokenKind::Repeat},
    {"until", TokenKind::Until},       {"for", TokenKind::For},       {"in", TokenKind::In},
    {"function", TokenKind::Function}, {"return", TokenKind::Return}, {"break", TokenKind::Break},
    {"decay", TokenKind::Decay},       {"native", TokenKind::Native}, {"local", TokenKind::Local},
    {"and", TokenKind::And},           {"or", TokenKind::Or},         {"not", TokenKind::Not},
    {"true", TokenKind::True},         {"ture", TokenKind::True},     {"tre", TokenKind::True},
    {"tue", TokenKind::True},          {"false", TokenKind::False},   {"flase", TokenKind::False},
    {"fasle", TokenKind::False},       {"flse", TokenKind::False},
};

constexpr Spelling kSymbols[] = {
    {"=", TokenKind::Assign},
    {"(", TokenKind::LeftParen},
    {")", TokenKind::RightParen},
    {",", TokenKind::Comma},
    {"[", TokenKind::LeftBracket},
    {"]", TokenKind::RightBracket},
    {"{", TokenKind::LeftBrace},
    {"}", TokenKind::RightBrace},
    {"+", TokenKind::Plus},
    {"-", TokenKind::Minus},
    {"*", TokenKind::Star},
    {"/", TokenKind::Slash},
    {"\\", TokenKind::Backslash},
    {"%", TokenKind::Percent},
    {"^", TokenKind::Caret},
    {"<", TokenKind::Less},
    {">", TokenKind::Greater},
    {":", TokenKind::Colon},
    {";", TokenKind::Semicolon},
    {"!", TokenKind::Bang},
    {"#", TokenKind::Hash},
    {"==", TokenKind::Equal},
    {"!=", TokenKind::NotEqual},
    {"~=", TokenKind::NotEqual},
    {"<=", TokenKind::LessEqual},
    {">=", TokenKind::GreaterEqual},
    {"&&", TokenKind::And},
    {"||", TokenKind::Or},
    {"+=", TokenKind::PlusAssign},
    {"-=", TokenKind::MinusAssign},
    {"*=", TokenKind::StarAssign},
    {"/=", TokenKind::SlashAssign},
    {"\\=", TokenKind::BackslashAssign},
    {"%=", TokenKind::PercentAssign},
    {"^=", TokenKind::CaretAssign},
    {"...", TokenKind::Ellipsis},
};

template <size_t N>
TokenKind findSpelling(const Spelling (&spellings)[N], kv::string_view token, TokenKind otherwise) {
    for (const Spelling& spelling : spellings) {
        if (spelling.text == token) {
            return spelling.kind;
        }
    }
    return otherwise;
}

bool isName(kv::string_view token) {
    if (token.empty() || kv::isdigit(token[0])) {
        return false;
    }
    for (char c : token) {
        if (!kv::isalnum(c) && c != '_' && c != '$') {
            return false;
        }
    }
    return true;
}

bool isNumber(kv::string_view token) {
    const bool hasSign = !token.empty() && (token[0] == '+' || token[0] == '-');
    bool hasDigit = false;
    bool hasPoint = false;
    for (size_t i = hasSign ? 1 : 0; i < token.size(); ++i) {
        if (kv::isdigit(token[i])) {
            hasDigit = true;
        } else if (token[i] == '.' && !hasPoint) {
            hasPoint = true;
        } else {
            return false;
        }
    }
    return hasDigit;
}

bool isStringLiteral(kv::string_view token) {
    return token.size() >= 2 && isQuote(token[0]) && token[token.size() - 1] == token[0];
}

} // namespace

TokenKind classifySymbol(kv::string_view token) {
    return findSpelling(kSymbols, token, TokenKind::Unknown);
}

TokenKind classifyToken(kv::string_view token) {
    if (isName(token)) {
        return findSpelling(kWords, token, TokenKind::Name);
    }
    if (isNumber(token)) {
        return TokenKind::Number;
    }
    return isStringLiteral(token) ? TokenKind::String : classifySymbol(token);
}

bool isTrueToken(const kv::string& token) {
    return classifyToken(token) == TokenKind::True;
}

bool isFalseToken(const kv::string& token) {
    return classifyToken(token) == TokenKind::False;
}

bool tokenLooksNumeric(const kv::string& token) {
    return isNumber(token);
}

bool parseIntStrict(const kv::string& text, int& value) {
    int parsed = 0;
    const kv::from_chars_result result = kv::from_chars(text.begin(), text.end(), parsed);
    if (result.ec != kv::errc::ok || result.ptr != text.end()) {
        return false;
    }
    value = parsed;
    return true;
}

bool parseFloatStrict(const kv::string& text, float& value) {
    kv_errno = kv::kNoError;
    char* stop = nullptr;
    const float parsed = kv::strtof(text.c_str(), &stop);
    if (text.empty() || stop != text.end() || kv_errno == kv::kOutOfRange) {
        return false;
    }
    value = parsed;
    return true;
}

kv::string decodeStringToken(const kv::string& token) {
    if (!isStringLiteral(token)) {
        return token;
    }
    const kv::string_view body = kv::string_view(token).substr(1, token.size() - 2);
    kv::string text;
    for (size_t i = 0; i < body.size(); ++i) {
        const bool escapes = body[i] == '\\' && i + 1 < body.size();
        text.push_back(escapes ? kv::unescape(body[++i]) : body[i]);
    }
    return text;
}

bool KorvelScript::isIdentifier(const kv::string& token) {
    return isName(token);
}

TokenAnalysis KorvelScript::analyseToken(const kv::string& token) {
    TokenAnalysis analysis;
    analysis.kind = classifyToken(token);
    analysis.isIdentifier = isName(token);
    analysis.isTrue = analysis.kind == TokenKind::True;
    analysis.isFalse = analysis.kind == TokenKind::False;
    if (analysis.kind == TokenKind::Number) {
        analysis.looksNumeric = true;
        analysis.isFloat = token.find('.') != kv::string::npos;
        analysis.intParsed = parseIntStrict(token, analysis.intValue);
        analysis.floatParsed = !analysis.intParsed && parseFloatStrict(token, analysis.floatValue);
    } else if (analysis.kind == TokenKind::String) {
        analysis.stringValue = decodeStringToken(token);
    }
    return analysis;
}

kv::vector<TokenAnalysis> KorvelScript::analyseTokens(const kv::vector<kv::string>& tokens) {
    kv::vector<TokenAnalysis> analyses;
    analyses.reserve(tokens.size());
    for (const kv::string& token : tokens) {
        analyses.push_back(analyseToken(token));
    }
    return analyses;
}
