// Strings are bytes, and positions here count from 1.
#include "korvelnoxa/library/builtins.h"
#include "korvelnoxa/library/patterns.h"
#include "korvelnoxa/runtime/indexing.h"
#include "runtime/support/ascii.h"
#include "runtime/support/text.h"

namespace korvel::ruby {
namespace {

BuiltinBody stringUpper, stringSub, stringFind, stringMatch, stringGmatch, stringByte, stringFormat,
    stringGsub, utf8Len;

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

RubyValue stringUpper(const BuiltinCall& call) {
    kv::string text = call.string(0);
    char* bytes = text.mutableData();
    std::transform(bytes, bytes + text.size(), bytes, kv::toupper);
    return text;
}

RubyValue stringSub(const BuiltinCall& call) {
    const kv::string& text = call.string(0);
    const long long first = call.integer(1);
    return kv::string(kv::slice(text, first, call.has(2) ? call.integer(2) : -1));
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
    const std::optional<kv::AlphaDashDigits> found = kv::findAlphaDashDigitsMatch(text);
    if (!found) {
        return nullptr;
    }
    return RubyValue::Array{kv::string(found->letters), kv::string(found->digits)};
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
        found.reserve(requireArraySize(matches.measure().count));
        while (const Match match = matches.next()) {
            found.emplace_back(pattern == kDigitRunPattern ? kv::string(match->in(text)) : pattern);
        }
    }
    return found;
}

RubyValue stringByte(const BuiltinCall& call) {
    const kv::string& text = call.string(0);
    const long long first = call.has(1) ? call.integer(1) : 1;
    const kv::string_view bytes = kv::slice(text, first, call.has(2) ? call.integer(2) : first);
    RubyValue::Array codes;
    codes.reserve(requireArraySize(bytes.size()));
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
    const MatchTotals totals = matches.measure();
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

RubyValue utf8Len(const BuiltinCall& call) {
    return static_cast<long long>(kv::countCharacters(call.string(0)));
}

} // namespace

kv::span<const BuiltinDefinition> stringBuiltins() {
    return kStringBuiltins;
}

} // namespace korvel::ruby
