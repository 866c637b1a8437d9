// Cuts the text of one statement into tokens. Whatever is no blank, quote or symbol is part of a word, so
// "a.b" and "1e5" are single tokens, and it is for the evaluators to make sense of them or not.
#include "korvelscript/frontend/token.h"
#include "korvelscript/korvelscript.h"
#include "runtime/support/ascii.h"
#include "runtime/support/guards.h"

namespace {

// The length of the operator or punctuation mark at `position`; 0 when there is none.
size_t symbolLength(kv::string_view text, size_t position) {
    if (kv::isalnum(text[position])) {
        return 0;
    }
    for (size_t length = 2; length > 0; --length) {
        if (length <= text.size() - position &&
            classifySymbol(text.substr(position, length)) != TokenKind::Unknown) {
            return length;
        }
    }
    return 0;
}

// The length of the string literal at `start`, with both its quotes; 0 when it is never closed.
size_t literalLength(kv::string_view text, size_t start) {
    for (size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == text[start]) {
            return i + 1 - start;
        }
    }
    return 0;
}

size_t wordLength(kv::string_view text, size_t start) {
    size_t end = start;
    while (end < text.size() && !kv::isspace(text[end]) && !isQuote(text[end]) && !startsComment(text, end) &&
           symbolLength(text, end) == 0) {
        ++end;
    }
    return end - start;
}

size_t tokenLength(kv::string_view text, size_t start) {
    if (isQuote(text[start])) {
        return literalLength(text, start);
    }
    const size_t length = symbolLength(text, start);
    return length != 0 ? length : wordLength(text, start);
}

} // namespace

kv::vector<kv::string> KorvelScript::tokenise(const kv::string& statement) {
    const kv::ScopedValue quotedLine(currentLine, &statement);
    const kv::string_view text = statement;
    kv::vector<kv::string> tokens;
    tokens.reserve(text.size() / 2 + 8);
    size_t position = 0;
    while (position < text.size() && !startsComment(text, position)) {
        if (kv::isspace(text[position])) {
            ++position;
            continue;
        }
        const size_t length = tokenLength(text, position);
        if (length == 0) {
            throwError("Unterminated string literal", text.substr(position));
        }
        tokens.push_back(kv::string(text.substr(position, length)));
        position += length;
    }
    return tokens;
}

void KorvelScript::skipWhitespace(const kv::vector<kv::string>& tokens, size_t& index) {
    while (index < tokens.size() && tokens[index].empty()) {
        ++index;
    }
}
