// Strings are bytes, and positions here count from 1. There is no pattern engine: a pattern is plain text,
// except for three whole texts that some of the builtins recognise.
#include "korvelnoxa/library/builtins.h"
#include "korvelnoxa/runtime/indexing.h"
#include "runtime/support/ascii.h"

namespace korvel::ruby {
namespace {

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

size_t endOfRun(kv::string_view text, size_t position, bool (*belongs)(int)) {
    return static_cast<size_t>(std::find_if_not(text.begin() + position, text.end(), belongs) - text.begin());
}

// The matches of a pattern, found one at a time from left to right and without overlap.
class Matches {
public:
    enum class Kind { Plain, Digit, DigitRun, LetterRun };

    Matches(kv::string_view text, Kind kind, kv::string_view plain = {})
        : text(text), kind(kind), plain(plain) {}

    Match next() {
        const Match match =
            kind == Kind::Plain ? findPlain() : findRun(kind == Kind::LetterRun ? kv::isalpha : kv::isdigit);
        position = match ? match->end : text.size();
        return match;
    }

private:
    Match findPlain() const {
        const size_t start = text.find(plain, position);
        return start == text.npos ? Match() : Range{start, start + plain.size()};
    }

    Match findRun(bool (*belongs)(int)) const {
        const auto start =
            static_cast<size_t>(std::find_if(text.begin() + position, text.end(), belongs) - text.begin());
        if (start == text.size()) {
            return {};
        }
        return Range{start, kind == Kind::Digit ? start + 1 : endOfRun(text, start, belongs)};
    }

    kv::string_view text;
    Kind kind;
    kv::string_view plain;
    size_t position = 0;
};

Matches digitRuns(kv::string_view text) {
    return {text, Matches::Kind::DigitRun};
}

Matches matchesOf(kv::string_view text, kv::string_view pattern) {
    return pattern == kDigitRunPattern ? digitRuns(text) : Matches(text, Matches::Kind::Plain, pattern);
}

struct MatchTotals {
    uint64_t count = 0;
    uint64_t bytes = 0;
};

// Lets an oversized result be refused before any of it is made.
MatchTotals measure(Matches matches) {
    MatchTotals totals;
    while (const Match match = matches.next()) {
        ++totals.count;
        totals.bytes += match->size();
    }
    return totals;
}

// Both positions are inclusive, count from the end when negative, and are clamped to the text.
kv::string_view slice(kv::string_view text, long long first, long long last) {
    const auto size = static_cast<long long>(text.size());
    first = std::max(first < 0 ? size + first + 1 : first, 1LL);
    last = std::min(last < 0 ? size + last + 1 : last, size);
    return first <= last ? Range{static_cast<size_t>(first - 1), static_cast<size_t>(last)}.in(text)
                         : kv::string_view();
}

RubyValue stringUpper(const BuiltinCall& call) {
    kv::string text = call.string(0);
    char* bytes = text.mutableData();
    std::transform(bytes, bytes + text.size(), bytes, kv::toupper);
    return text;
}

RubyValue stringSub(const BuiltinCall& call) {
    const kv::string& text = call.string(0);
    const long long first = call.integer(1);
    return kv::string(slice(text, first, call.has(2) ? call.integer(2) : -1));
}

RubyValue stringFind(const BuiltinCall& call) {
    const kv::string& text = call.string(0);
    const Match match = matchesOf(text, call.string(1)).next();
    if (!match) {
        return nullptr;
    }
    return RubyValue::Array{static_cast<long long>(match->start + 1), static_cast<long long>(match->end)};
}

RubyValue matchWordAndNumber(kv::string_view text) {
    Matches words(text, Matches::Kind::LetterRun);
    while (const Match word = words.next()) {
        if (!text.substr(word->end).starts_with("-")) {
            continue;
        }
        const Range number = {word->end + 1, endOfRun(text, word->end + 1, kv::isdigit)};
        if (number.size() > 0) {
            return RubyValue::Array{kv::string(word->in(text)), kv::string(number.in(text))};
        }
    }
    return nullptr;
}

RubyValue stringMatch(const BuiltinCall& call) {
    const kv::string& text = call.string(0);
    const kv::string& pattern = call.string(1);
    if (pattern == kWordAndNumberPattern) {
        return matchWordAndNumber(text);
    }
    const Match match = matchesOf(text, pattern).next();
    return match ? RubyValue(kv::string(match->in(text))) : RubyValue();
}

RubyValue stringGmatch(const BuiltinCall& call) {
    const kv::string& text = call.string(0);
    const kv::string& pattern = call.string(1);
    RubyValue::Array found;
    if (!pattern.empty()) {
        Matches matches = matchesOf(text, pattern);
        found.reserve(checkedArraySize(measure(matches).count));
        while (const Match match = matches.next()) {
            found.emplace_back(pattern == kDigitRunPattern ? kv::string(match->in(text)) : pattern);
        }
    }
    return found;
}

RubyValue stringByte(const BuiltinCall& call) {
    const kv::string& text = call.string(0);
    const long long first = call.has(1) ? call.integer(1) : 1;
    const kv::string_view bytes = slice(text, first, call.has(2) ? call.integer(2) : first);
    RubyValue::Array codes;
    codes.reserve(checkedArraySize(bytes.size()));
    for (const char byte : bytes) {
        codes.emplace_back(int{static_cast<unsigned char>(byte)});
    }
    return codes;
}

void appendFormatted(kv::string& text, char token, const RubyValue& argument) {
    switch (token) {
    case 'd':
    case 'i':
        return RubyValue(argument.asInteger()).appendTo(text);
    case 'f':
        return RubyValue(argument.asFloat()).appendTo(text);
    case 's':
        return argument.appendTo(text);
    default:
        fail(kv::string_view("unsupported format token %") + token);
    }
}

RubyValue stringFormat(const BuiltinCall& call) {
    kv::string_view rest = call.string(0);
    kv::string text;
    size_t nextArgument = 1;
    for (size_t percent = rest.find('%'); percent != rest.npos; percent = rest.find('%')) {
        if (percent + 1 == rest.size()) {
            fail("unterminated format token");
        }
        kv::appendWithinLimit(text, rest.substr(0, percent));
        const char token = rest[percent + 1];
        if (token == '%') {
            kv::appendWithinLimit(text, "%");
        } else if (call.has(nextArgument)) {
            appendFormatted(text, token, call.args[nextArgument++]);
        } else {
            fail("missing argument for format string");
        }
        rest = rest.substr(percent + 2);
    }
    kv::appendWithinLimit(text, rest);
    return text;
}

RubyValue stringGsub(const BuiltinCall& call) {
    const kv::string& text = call.string(0);
    const kv::string& pattern = call.string(1);
    const kv::string& replacement = call.string(2);
    if (pattern.empty()) {
        return text;
    }
    Matches matches =
        pattern == kDigitPattern ? Matches(text, Matches::Kind::Digit) : matchesOf(text, pattern);
    const MatchTotals totals = measure(matches);
    kv::string replaced;
    kv::reserveWithinLimit(replaced, text.size() - totals.bytes + totals.count * replacement.size());
    size_t copied = 0;
    while (const Match match = matches.next()) {
        replaced.append(Range{copied, match->start}.in(text)).append(replacement);
        copied = match->end;
    }
    replaced.append(text.view().substr(copied));
    return replaced;
}

bool startsCharacter(char byte) {
    constexpr int kTopTwoBits = 0xC0;
    constexpr int kContinuation = 0x80;
    return (byte & kTopTwoBits) != kContinuation;
}

RubyValue utf8Len(const BuiltinCall& call) {
    const kv::string& text = call.string(0);
    return static_cast<long long>(std::count_if(text.begin(), text.end(), startsCharacter));
}

constexpr BuiltinDefinition kStringBuiltins[] = {
    {"string_upper", 1, 1, stringUpper},
    {"string_sub", 2, 3, stringSub},
    {"string_find", 2, 2, stringFind},
    {"string_match", 2, 2, stringMatch},
    {"string_gmatch", 2, 2, stringGmatch},
    {"string_byte", 1, 3, stringByte},
    {"string_format", 1, kAnyNumber, stringFormat},
    {"string_gsub", 3, 3, stringGsub},
    {"utf8_len", 1, 1, utf8Len},
};

} // namespace

kv::span<const BuiltinDefinition> stringBuiltins() {
    return kStringBuiltins;
}

} // namespace korvel::ruby
