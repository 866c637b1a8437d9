#include "korvellua/library/patterns.h"

namespace korvel::lua {
namespace {

struct ByteClass {
    char letter;
    const char* alone;
    const char* inSet;
};

constexpr ByteClass kByteClasses[] = {
    {'a', "[A-Za-z]", "A-Za-z"},
    {'A', "[^A-Za-z]", "A"},
    {'d', "[0-9]", "0-9"},
    {'D', "[^0-9]", "D"},
    {'s', "[\t\n\v\f\r ]", "\t\n\v\f\r "},
    {'S', "[^\t\n\v\f\r ]", "^\t\n\v\f\r "},
    {'w', "[A-Za-z0-9_]", "A-Za-z0-9_"},
    {'W', "[^A-Za-z0-9_]", "^A-Za-z0-9_"},
};

constexpr kv::string_view kCopiedUnchanged = "$()*+.?^";

// What a "%" and this letter stand for.
void appendClass(kv::string& engineText, char letter, const char* ByteClass::*column) {
    for (const ByteClass& byteClass : kByteClasses) {
        if (byteClass.letter == letter) {
            engineText += byteClass.*column;
            return;
        }
    }
    engineText += kv::escapeRegexLiteralChar(letter);
}

// The position of the "]" that closes the set opened at `open`, or npos.
size_t findSetEnd(kv::string_view pattern, size_t open) {
    for (size_t i = open + 1; i < pattern.size(); i += pattern[i] == '%' ? 2 : 1) {
        if (pattern[i] == ']') {
            return i;
        }
    }
    return kv::string_view::npos;
}

void appendSet(kv::string& engineText, kv::string_view members) {
    engineText += '[';
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i] == '%') {
            appendClass(engineText, members[++i], &ByteClass::inSet);
        } else if (members[i] == '\\') {
            engineText += "\\\\";
        } else {
            engineText += members[i];
        }
    }
    engineText += ']';
}

// A byte that neither opens a set nor starts a class.
void appendByte(kv::string& engineText, char c) {
    if (c == '-') {
        engineText += "*?";
    } else if (kCopiedUnchanged.contains(c)) {
        engineText += c;
    } else {
        engineText += kv::escapeRegexLiteralChar(c);
    }
}

PatternMatch matchAt(kv::string_view text, size_t start, size_t length) {
    return {start, start + length, text.substr(start, length)};
}

} // namespace

kv::string translateLuaPatternToRegex(const kv::string& pattern) {
    kv::string engineText;
    engineText.reserve(2 * pattern.size());
    bool setsCanClose = true; // once one has found no "]", no later one will
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const size_t setEnd = c == '[' && setsCanClose ? findSetEnd(pattern, i) : kv::string::npos;
        if (setEnd != kv::string::npos) {
            appendSet(engineText, pattern.view().substr(i + 1, setEnd - i - 1));
            i = setEnd;
        } else if (c == '%' && i + 1 < pattern.size()) {
            appendClass(engineText, pattern[++i], &ByteClass::alone);
        } else {
            setsCanClose = setsCanClose && c != '[';
            appendByte(engineText, c);
        }
    }
    return engineText;
}

bool findPattern(const kv::string& text, const kv::regex& pattern, uint64_t start, PatternMatch& out) {
    if (start > text.size()) {
        return false;
    }
    const auto from = static_cast<size_t>(start);
    kv::regex_match_result match;
    if (!kv::regex_search(text.view().substr(from), pattern, &match)) {
        return false;
    }
    out = matchAt(text, from + match.position, match.length);
    return true;
}

bool findPlainText(const kv::string& text, const kv::string& plainText, uint64_t start, PatternMatch& out) {
    const size_t found =
        start > text.size() ? kv::string::npos : text.find(plainText, static_cast<size_t>(start));
    if (found == kv::string::npos) {
        return false;
    }
    out = matchAt(text, found, plainText.size());
    return true;
}

} // namespace korvel::lua
