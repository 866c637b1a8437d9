// Rules about text that several of the languages have in common.
#pragma once

#include "runtime/support/ascii.h"
#include "runtime/support/string_view.h"

#include <algorithm>
#include <optional>

namespace kv {

// The byte that a backslash and `code` stand for in a string literal.
constexpr char unescape(char code) {
    switch (code) {
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return code;
    }
}

// The bytes from `first` to `last`, as far as there are any. Positions count from 1, or from the end when
// they are negative.
inline string_view slice(string_view text, long long first, long long last) {
    const auto size = static_cast<long long>(text.size());
    first = std::max(first < 0 ? size + first + 1 : first, 1LL);
    last = std::min(last < 0 ? size + last + 1 : last, size);
    if (last < first) {
        return {};
    }
    return text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

// What follows `part`, which lies in `text`.
inline string_view textAfter(string_view part, string_view text) {
    return text.substr(static_cast<size_t>(part.end() - text.begin()));
}

// The first run of bytes of a class.
template <bool (*InClass)(int)>
std::optional<string_view> findRun(string_view text) {
    const char* const first = std::find_if(text.begin(), text.end(), InClass);
    if (first == text.end()) {
        return std::nullopt;
    }
    return string_view(first, static_cast<size_t>(std::find_if_not(first, text.end(), InClass) - first));
}

struct AlphaDashDigits {
    string_view letters;
    string_view digits;
};

// The first run of letters that a hyphen joins to a run of digits.
inline std::optional<AlphaDashDigits> findAlphaDashDigitsMatch(string_view text) {
    while (const std::optional<string_view> letters = findRun<isalpha>(text)) {
        text = textAfter(*letters, text);
        if (text.size() >= 2 && text[0] == '-' && isdigit(text[1])) {
            return AlphaDashDigits{*letters, *findRun<isdigit>(text)};
        }
    }
    return std::nullopt;
}

// UTF-8 is never validated: every byte but a continuation begins a character.
constexpr bool beginsCharacter(char byte) {
    constexpr int kTopTwoBits = 0xC0;
    constexpr int kContinuation = 0x80;
    return (byte & kTopTwoBits) != kContinuation;
}

inline size_t countCharacters(string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), beginsCharacter));
}

} // namespace kv
