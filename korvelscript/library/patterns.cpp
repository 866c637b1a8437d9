/*
 * Turns a script's pattern into a compiled regex and steps through the matches in a text. A
 * pattern's form is settled first: the engine prefix, then slashes with flags, and anything else
 * is rewritten byte by byte from "%" syntax. The rewriting carries one piece of state, whether it
 * stands inside a set, since the same byte needs different treatment there. PatternMatches then
 * yields one match per call, from the engine or, without a regex, from a plain scan for digits.
 * Its matches are views into its own copy of the text, so they must not outlive it.
 */
#include "korvelscript/library/patterns.h"

#include "korvelscript/runtime/value_errors.h"
#include "runtime/support/ascii.h"
#include "runtime/support/text.h"

#include <algorithm>

namespace {

constexpr kv::string_view kEnginePrefix = "re:";
// These bytes mean the same in both syntaxes and pass through. Others, such as "|" and "{", are
// ordinary in a "%" pattern and get escaped.
constexpr kv::string_view kSharedSyntax = "$()*+.?[^";

// What stands between the brackets of the class that a small letter names; empty for any other byte.
kv::string_view classMembers(char letter) {
    switch (letter) {
    case 'a':
        return "A-Za-z";
    case 'd':
        return "0-9";
    case 'l':
        return "a-z";
    case 'p':
        return "!-/:-@\\[-`\\{-~";
    case 's':
        return "\t\n\v\f\r ";
    case 'u':
        return "A-Z";
    case 'w':
        return "A-Za-z0-9_";
    case 'x':
        return "A-Fa-f0-9";
    default:
        return {};
    }
}

// What "%" and this byte stand for. A capital letter is the complement of its class.
kv::string translateEscape(char byte, bool inSet) {
    // The lookup is by small letter, and the case of `byte` then decides on the complement: "%d"
    // gives "[0-9]" and "%D" gives "[^0-9]". Inside a set the brackets are left out, as the set
    // already has its own. A byte that names no class, as in "%.", stands for itself.
    const kv::string_view members = classMembers(kv::tolower(byte));
    if (members.empty()) {
        return kv::escapeRegexLiteralChar(byte);
    }
    return kv::concat({inSet ? "" : "[", kv::isupper(byte) ? "^" : "", members, inSet ? "" : "]"});
}

kv::string translateInSet(char byte, bool comesFirst) {
    // A leading "^" makes the set a complement and must stay bare; further on it is an ordinary
    // byte. A backslash is ordinary in "%" syntax but an escape to the engine.
    const bool needsQuoting = byte == '\\' || (byte == '^' && !comesFirst);
    return needsQuoting ? kv::escapeRegexLiteralChar(byte) : kv::string(1, byte);
}

kv::string translateOutsideSet(char byte) {
    if (byte == '-') {
        // "-" is the shortest-match repeat, which the engine writes "*?".
        return "*?";
    }
    return kSharedSyntax.contains(byte) ? kv::string(1, byte) : kv::escapeRegexLiteralChar(byte);
}

// "[^%d]-" becomes "[^0-9]*?": the bracket opens a set, "^" comes first in it and stays, "%d" adds
// its range, "]" closes the set, and "-" is then a repeat again.
kv::string translatePercentSyntax(kv::string_view pattern) {
    kv::string out;
    bool inSet = false;
    size_t setStart = 0;
    for (size_t position = 0; position < pattern.size(); ++position) {
        const char byte = pattern[position];
        // A "%" at the very end has no byte to take along, so it falls through to the branches
        // below as a byte of its own.
        if (byte == '%' && position + 1 < pattern.size()) {
            // Leaves `inSet` alone, so "%]" puts a bracket into the set without closing it.
            out += translateEscape(pattern[++position], inSet);
        } else if (inSet) {
            out += translateInSet(byte, position == setStart);
            inSet = byte != ']';
        } else {
            out += translateOutsideSet(byte);
            inSet = byte == '[';
            setStart = position + 1;
        }
    }
    return out;
}

// The position of the slash that ends "/.../flags"; empty for a pattern of another form.
std::optional<size_t> findClosingSlash(kv::string_view pattern) {
    if (!pattern.starts_with("/")) {
        return std::nullopt;
    }
    std::optional<size_t> slash;
    for (size_t position = 1; position < pattern.size(); ++position) {
        if (pattern[position] == '\\') {
            ++position;
        } else if (pattern[position] == '/') {
            // The last unescaped slash wins: "/a/b/i" is the pattern "a/b" with the flag "i".
            slash = position;
        }
    }
    // Text such as "/usr/bin2" fails this test because of the digit, and is read as a "%" pattern.
    const bool onlyFlagsFollow =
        slash && std::all_of(pattern.begin() + *slash + 1, pattern.end(), kv::isalpha);
    return onlyFlagsFollow ? slash : std::nullopt;
}

// The flag "m" lets a dot match a line end. The engine's dot matches every byte as it is.
uint32_t readFlags(kv::string_view letters) {
    for (const char& letter : letters) {
        if (letter != 'i' && letter != 'm') {
            throwRuntimeError("gsub: unsupported regex flag '", {&letter, 1}, "' (supported: i, m)");
        }
    }
    return letters.contains('i') ? kv::regex::icase : 0;
}

} // namespace

CompiledGsubPattern compilePattern(kv::string_view pattern) {
    if (pattern.starts_with(kEnginePrefix)) {
        return {kv::regex(kv::string(pattern.substr(kEnginePrefix.size())))};
    }
    if (const std::optional<size_t> slash = findClosingSlash(pattern)) {
        return {kv::regex(kv::string(pattern.substr(1, *slash - 1)), readFlags(pattern.substr(*slash + 1)))};
    }
    return {kv::regex(translatePercentSyntax(pattern))};
}

std::optional<kv::string_view> findAsciiLuaClassRun(kv::string_view text) {
    return kv::findRun<kv::isdigit>(text);
}

// The views are made from `owner` after the move into it, which relies on the members' order of
// declaration. The regex is copied, so a later clearing of the pattern cache can't affect a walk
// under way.
PatternMatches::PatternMatches(kv::string text, const CompiledGsubPattern* pattern)
    : owner(std::move(text)), whole(owner), unscanned(whole) {
    if (pattern != nullptr) {
        regex = pattern->regex;
    }
}

std::optional<kv::string_view> PatternMatches::next() {
    if (!regex) {
        const std::optional<kv::string_view> digits = findAsciiLuaClassRun(unscanned);
        // After the last run nothing is left to scan, so further calls stay empty.
        unscanned = digits ? kv::textAfter(*digits, unscanned) : kv::string_view();
        return digits;
    }
    if (engine) {
        ++*engine;
    } else {
        // Built on the first call, from the members in their final place. Later calls only advance
        // it.
        engine.emplace(whole.begin(), whole.end(), *regex);
    }
    return *engine == kv::sregex_iterator() ? std::nullopt : std::optional((*engine)->whole.view());
}
