// KorvelScript's patterns, and their translation for the runtime's engine. A pattern is written with "%"
// classes, or is the engine's own text after "re:" or between slashes. A match is always the whole match.
// The commonest patterns have scanners of their own and never reach the engine.
#pragma once

#include "runtime/support/regex.h"
#include "runtime/support/string.h"
#include "runtime/support/string_view.h"

#include <cstddef>
#include <optional>

inline constexpr kv::string_view kDigitPattern = "%d";
inline constexpr kv::string_view kDigitRunPattern = "%d+";
inline constexpr kv::string_view kAlphaDashDigitsPattern = "(%a+)%-(%d+)";

struct CompiledGsubPattern {
    kv::regex regex;
};

// Throws for a flag letter that it does not know.
CompiledGsubPattern compilePattern(kv::string_view pattern);

// The first run of digits in `text`.
std::optional<kv::string_view> findAsciiLuaClassRun(kv::string_view text);

// The successive matches in a text. It holds on to all that it needs, so scripts may run between two steps.
class PatternMatches {
public:
    // Without a compiled pattern, the matches are the runs of digits.
    PatternMatches(kv::string text, const CompiledGsubPattern* pattern);
    PatternMatches(const PatternMatches&) = delete;
    PatternMatches& operator=(const PatternMatches&) = delete;

    kv::string_view subject() const { return whole; }

    // A part of `subject()`; empty after the last match.
    std::optional<kv::string_view> next();

private:
    kv::string owner;
    kv::string_view whole;
    kv::string_view unscanned;
    std::optional<kv::regex> regex;
    std::optional<kv::sregex_iterator> engine;
};
