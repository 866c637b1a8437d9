// The `string` table. Strings are bytes, and positions count from 1.
#include "korvellua/library/library.h"
#include "korvellua/library/patterns.h"
#include "korvellua/runtime/iterator.h"
#include "runtime/support/ascii.h"
#include "runtime/support/text.h"

namespace korvel::lua {
namespace {

SingleResultBody stringSub, stringFindStart, stringMatch, stringGmatch, stringGsubText, stringFormat,
    stringRep;
LibraryBody stringFind, stringGsub, stringUnpack;

constexpr LibraryFunction kStringFunctions[] = {
    {"string.sub", 2, 3, stringSub},
    {"string.find", 2, 4, stringFind, stringFindStart},
    {"string.match", 2, 3, stringMatch},
    {"string.gmatch", 2, 2, stringGmatch},
    {"string.gsub", 3, 3, stringGsub, stringGsubText},
    {"string.format", 1, kUnbounded, stringFormat},
    {"string.rep", 2, 2, stringRep},
    {"string.unpack", 2, 3, stringUnpack},
};

// The optional third argument, as an offset. A negative position does not count from the end.
uint64_t startOffset(const Call& call) {
    return static_cast<uint64_t>(std::max(call.integerOr(2, 1), 1LL) - 1);
}

Value stringSub(const Call& call) {
    const kv::string& text = call.requireString(0);
    const long long first = call.requireInteger(1);
    return {kv::string(kv::slice(text, first, call.integerOr(2, -1)))};
}

// Longer patterns are translated at each call, so that what is kept stays small.
constexpr size_t kLongestKeptPattern = 256;

// The pattern engine's form of a pattern. The last short one is kept with its translation.
kv::regex enginePattern(const Call& call, const kv::string& pattern) {
    if (pattern.size() > kLongestKeptPattern) {
        return kv::regex(translateLuaPatternToRegex(pattern));
    }
    LuaVM::Impl& interpreter = call.interpreter;
    if (!(interpreter.lastPattern == pattern)) {
        interpreter.lastPatternText = translateLuaPatternToRegex(pattern);
        interpreter.lastPattern = pattern;
    }
    return kv::regex(interpreter.lastPatternText);
}

// The search of `find` and `match`. The engine throws a plain error at a pattern that is too complex.
bool search(const Call& call, PatternMatch& match) {
    const kv::string& text = call.requireString(0);
    const kv::string& pattern = call.requireString(1);
    if (call.has(3) && call[3].isTruthy()) {
        return findPlainText(text, pattern, startOffset(call), match);
    }
    const kv::regex engine = enginePattern(call, pattern);
    return blamingLine(call.line, [&] { return findPattern(text, engine, startOffset(call), match); });
}

// Calls `visit` with a view of each match in turn.
template <typename Visit>
void forEachMatch(const Call& call, Visit visit) {
    const kv::string& text = call.requireString(0);
    const kv::regex pattern = enginePattern(call, call.requireString(1));
    blamingLine(call.line, [&] {
        for (kv::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match) {
            visit(match->whole.view());
        }
    });
}

MultiValue stringFind(const Call& call) {
    if (PatternMatch match; search(call, match)) {
        return {Value::ofSize(match.start + 1), Value::ofSize(match.end)};
    }
    return Value();
}

Value stringFindStart(const Call& call) {
    PatternMatch match;
    return search(call, match) ? Value::ofSize(match.start + 1) : Value();
}

Value stringMatch(const Call& call) {
    if (PatternMatch match; search(call, match)) {
        return {kv::string(match.text)};
    }
    return Value();
}

Value stringGmatch(const Call& call) {
    kv::vector<Value> matches;
    forEachMatch(call, [&](kv::string_view match) {
        if (kv::arrayTooLarge(matches.size() + 1)) {
            failRuntime(call.line, "string.gmatch found too many matches");
        }
        matches.push_back(kv::string(match));
    });
    return {IteratorState::makeList(std::move(matches))};
}

// Returns the number of matches.
long long replaceMatches(const Call& call, kv::TextBuilder& result) {
    const kv::string_view text = call.requireString(0);
    long long count = 0;
    const char* copied = text.begin();
    const auto copyUpTo = [&](const char* end) {
        result.append({copied, static_cast<size_t>(end - copied)});
    };
    forEachMatch(call, [&](kv::string_view match) {
        copyUpTo(match.begin());
        appendTextOf(result, call[2]);
        copied = match.end();
        ++count;
    });
    copyUpTo(text.end());
    return count;
}

MultiValue stringGsub(const Call& call) {
    long long count = 0;
    kv::string text = call.buildText([&](kv::TextBuilder& result) { count = replaceMatches(call, result); });
    return {std::move(text), count};
}

Value stringGsubText(const Call& call) {
    return {call.buildText([&](kv::TextBuilder& result) { replaceMatches(call, result); })};
}

// The value whose text a format token stands for.
Value formatted(char token, const Value& argument, uint32_t line) {
    switch (token) {
    case 'd':
    case 'i':
        if (!argument.isNumber()) {
            failRuntime(line, "integer format expects a number");
        }
        return argument.asInteger();
    case 'f':
        if (!argument.isNumber()) {
            failRuntime(line, "float format expects a number");
        }
        return argument.asFloat();
    case 's':
        return argument;
    default:
        failRuntime(line, "unsupported format token %", {&token, 1});
    }
}

void expandFormat(const Call& call, kv::TextBuilder& result) {
    kv::string_view rest = call.requireString(0);
    size_t nextArgument = 1;
    for (size_t percent; (percent = rest.find('%')) != rest.npos; rest = rest.substr(percent + 2)) {
        result.append(rest.substr(0, percent));
        if (percent + 1 == rest.size()) {
            failRuntime(call.line, "unterminated format token");
        }
        const char token = rest[percent + 1];
        if (token == '%') {
            result.append("%");
        } else if (call.has(nextArgument)) {
            appendTextOf(result, formatted(token, call[nextArgument++], call.line));
        } else {
            failRuntime(call.line, "missing format argument");
        }
    }
    result.append(rest);
}

Value stringFormat(const Call& call) {
    return {call.buildText([&](kv::TextBuilder& result) { expandFormat(call, result); })};
}

Value stringRep(const Call& call) {
    const kv::string& text = call.requireString(0);
    const auto times = static_cast<uint64_t>(std::max(call.requireInteger(1), 0LL));
    requireStringFits(call.line, text.size(), times);
    const auto length = static_cast<size_t>(text.size() * times);
    if (text.size() == 1) {
        return {kv::string(length, text.front())};
    }
    kv::string result;
    result.reserve(length);
    while (result.size() < length) {
        result.append((result.empty() ? text : result).view().substr(0, length - result.size()));
    }
    return {std::move(result)};
}

constexpr int kUnpackedFieldSize = 4;

long long unpackField(kv::string_view bytes, bool isBigEndian) {
    uint32_t field = 0;
    __builtin_memcpy(&field, bytes.data(), kUnpackedFieldSize);
    return isBigEndian ? __builtin_bswap32(field) : field;
}

// Checks the digits after an "I", and returns how many there are.
size_t readFieldSize(kv::string_view rest, uint32_t line) {
    size_t digits = 0;
    if (rest.empty() || !kv::isdigit(rest.front()) || kv::stoi(rest, &digits) != kUnpackedFieldSize) {
        failRuntime(line, "KorvelLua only supports string.unpack I4 fields");
    }
    return digits;
}

MultiValue stringUnpack(const Call& call) {
    const kv::string_view format = call.requireString(0);
    const kv::string_view data = call.requireString(1);
    uint64_t offset = startOffset(call);
    bool isBigEndian = false;
    MultiValue results;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '<' || format[i] == '>') {
            isBigEndian = format[i] == '>';
        } else if (format[i] == 'I') {
            i += readFieldSize(format.substr(i + 1), call.line);
            if (offset + kUnpackedFieldSize > data.size()) {
                failRuntime(call.line, "string.unpack ran past the end of the buffer");
            }
            results.push(unpackField(data.substr(static_cast<size_t>(offset)), isBigEndian));
            offset += kUnpackedFieldSize;
        } else if (!kv::isspace(format[i])) {
            failRuntime(call.line, "unsupported string.unpack format");
        }
    }
    results.push(static_cast<long long>(offset + 1));
    return results;
}

} // namespace

Library stringLibrary() {
    return kStringFunctions;
}

} // namespace korvel::lua
