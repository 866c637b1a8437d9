// Character classes over ASCII alone. Bytes from 128 up are in no class, whether they arrive as a signed
// or an unsigned char.
#pragma once

namespace kv {

constexpr bool isdigit(int c) {
    return c >= '0' && c <= '9';
}

constexpr bool islower(int c) {
    return c >= 'a' && c <= 'z';
}

constexpr bool isupper(int c) {
    return c >= 'A' && c <= 'Z';
}

constexpr bool isalpha(int c) {
    return islower(c) || isupper(c);
}

constexpr bool isalnum(int c) {
    return isalpha(c) || isdigit(c);
}

constexpr bool isxdigit(int c) {
    return isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool isspace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr char toupper(char c) {
    return islower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char tolower(char c) {
    return isupper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// As in C, the terminator counts as part of the text: a NUL is always found.
constexpr const char* strchr(const char* text, char c) {
    for (; *text != c; ++text) {
        if (*text == '\0') {
            return nullptr;
        }
    }
    return text;
}

} // namespace kv
