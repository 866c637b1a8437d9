// Searching in strings. There is no pattern engine: a pattern is plain text, except for three whole texts
// that some of the builtins recognise.
#pragma once

#include "runtime/support/string_view.h"

#include <cstdint>
#include <optional>

namespace korvel::ruby {

constexpr kv::string_view kDigitRunPattern = "%d+";
constexpr kv::string_view kDigitPattern = "%d";
constexpr kv::string_view kWordAndNumberPattern = "(%a+)%-(%d+)";

// The bytes from `start` up to but not including `end`, counted from 0.
struct Range {
    size_t size() const { return end - start; }
    kv::string_view in(kv::string_view text) const { return text.substr(start, size()); }

    size_t start;
    size_t end;
};

using Match = std::optional<Range>;

struct MatchTotals {
    uint64_t count = 0;
    uint64_t bytes = 0;
};

// The matches of a pattern, found one at a time from left to right and without overlap. The empty text
// matches for ever.
class Matches {
public:
    enum class Kind { Plain, Digit, DigitRun };

    Matches(kv::string_view text, Kind kind, kv::string_view plain = {})
        : text(text), kind(kind), plain(plain) {}

    Match next();
    // Of the matches still to come, so that an oversized result can be refused before any of it is made.
    MatchTotals measure() const;

private:
    Match findPlain() const;
    Match findDigits() const;

    kv::string_view text;
    Kind kind;
    kv::string_view plain;
    size_t position = 0;
};

Matches digitRuns(kv::string_view text);

// Knows `kDigitRunPattern`, as every searching builtin does.
Matches matchesOf(kv::string_view text, kv::string_view pattern);

} // namespace korvel::ruby
