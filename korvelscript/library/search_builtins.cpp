// The builtins that look for a pattern in a string: find, match, gmatch and gsub.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"
#include "runtime/support/ascii.h"
#include "runtime/support/text.h"
#include "runtime/support/text_builder.h"

namespace {

using Found = std::optional<kv::string_view>;

// A script that makes up a new pattern for every search would otherwise fill the memory with them.
constexpr size_t kMostCachedPatterns = 1024;

bool hasSubjectAndPattern(Arguments args, size_t most) {
    // The count is tested first, so the two arguments are there when their types are read.
    return countIsBetween(args, 2, most) && args[0].isString() && args[1].isString();
}

// The subject from the optional start position on; empty when that lies beyond its end.
Found searchedPart(Arguments args) {
    const kv::string_view subject = args[0].asString();
    // The start counts from 1, and zero or a negative one means the first byte. In "abc" a start
    // of 4 skips 3 bytes and leaves an empty text, in which an empty match is still possible; a
    // start of 5 gives no text at all. A nil start counts as left out.
    const size_t skipped = args.size() > 2 && !args[2].isNil() ? std::max(toInt(args[2]), 1) - 1 : 0;
    return skipped <= subject.size() ? Found(subject.substr(skipped)) : std::nullopt;
}

Found findPlainText(kv::string_view text, kv::string_view wanted) {
    const size_t position = text.find(wanted);
    return position != kv::string_view::npos ? Found(text.substr(position, wanted.size())) : std::nullopt;
}

Found findPattern(KorvelScript& interpreter, kv::string_view text, const kv::string& pattern) {
    if (pattern == kDigitRunPattern) {
        return findAsciiLuaClassRun(text);
    }
    kv::regex_match_result match;
    // The search sees only the part from the start position on, so a "^" matches there and not at
    // the beginning of the whole subject.
    const bool found = kv::regex_search(text, interpreter.getCachedGsubPattern(pattern).regex, &match);
    return found ? Found(text.substr(match.position, match.length)) : std::nullopt;
}

PatternMatches allMatches(KorvelScript& interpreter, const kv::string& subject, const kv::string& pattern) {
    // PatternMatches copies the regex while it is constructed, so the pointer into the cache isn't
    // needed afterwards.
    return {subject, pattern == kDigitRunPattern ? nullptr : &interpreter.getCachedGsubPattern(pattern)};
}

Variable oneOrBoth(ValuePair results) {
    auto& [first, second] = results;
    // A missing second value leaves the first on its own. When nothing was found both are nil, and
    // the script gets one nil.
    return second.isNil() ? std::move(first) : Variable::makeMulti(std::move(first), std::move(second));
}

kv::string_view between(const char* first, const char* last) {
    return {first, static_cast<size_t>(last - first)};
}

// What a backslash and this byte stand for in a replacement. There are no groups, so none has any text.
kv::string_view expandEscape(const char& code, kv::string_view match, kv::string_view subject) {
    // `code` is a reference because the default case returns a view of that very byte in the
    // replacement; a copy would be gone on return. "\\" followed by a second backslash therefore
    // gives one backslash.
    switch (code) {
    case '&':
    case '0':
        return match;
    case '`':
        return between(subject.begin(), match.begin());
    case '\'':
        return between(match.end(), subject.end());
    default:
        return code == '+' || kv::isdigit(code) ? kv::string_view() : kv::string_view(&code, 1);
    }
}

void appendExpanded(kv::TextBuilder& out, kv::string_view rest, kv::string_view match,
                    kv::string_view subject) {
    // With the match "ab", the replacement "<\&>" appends "<", then "ab", and leaves ">" for the
    // end. A backslash in last place has no byte after it and is kept as text. The test for npos
    // must come first, since npos + 1 wraps to 0 and would pass the size test.
    for (size_t escape; (escape = rest.find('\\')) != kv::string_view::npos && escape + 1 < rest.size();) {
        out.append(rest.substr(0, escape));
        out.append(expandEscape(rest[escape + 1], match, subject));
        rest = rest.substr(escape + 2);
    }
    out.append(rest);
}

void appendLookedUp(kv::TextBuilder& out, const Table& replacements, kv::string_view match) {
    const Variable* const value = replacements.lookup(match);
    // Every match needs an entry. A missing one throws and doesn't leave the match as it was.
    if (value == nullptr) {
        throwRuntimeError("gsub replacement table missing key: ", match);
    }
    // Escapes aren't expanded in text that comes from a table.
    out.append(value->toString());
}

void substituteMatches(kv::TextBuilder& out, PatternMatches matches, const Variable& replacement) {
    const kv::string_view subject = matches.subject();
    // Everything before `copiedTo` is already dealt with. With "a1b22c", "%d+" and "#", the loop
    // appends "a", "#", "b", "#", and the last line adds "c". The matches must come from left to
    // right without overlapping, or the length in `between` would wrap.
    const char* copiedTo = subject.begin();
    while (const Found match = matches.next()) {
        out.append(between(copiedTo, match->begin()));
        copiedTo = match->end();
        if (replacement.isTable()) {
            appendLookedUp(out, replacement.asTable(), *match);
        } else {
            appendExpanded(out, replacement.asString(), *match, subject);
        }
    }
    out.append(between(copiedTo, subject.end()));
}

// Here a backslash in the replacement is an ordinary byte.
void substituteDigits(kv::TextBuilder& out, kv::string_view subject, const Variable& replacement) {
    const char* copiedTo = subject.begin();
    // By reference, because the address of each byte marks its place in the subject. Each digit is
    // replaced on its own, so "a12" with "#" becomes "a##".
    for (const char& byte : subject) {
        if (!kv::isdigit(byte)) {
            continue;
        }
        out.append(between(copiedTo, &byte));
        copiedTo = &byte + 1;
        if (replacement.isTable()) {
            appendLookedUp(out, replacement.asTable(), {&byte, 1});
        } else {
            out.append(replacement.asString());
        }
    }
    out.append(between(copiedTo, subject.end()));
}

} // namespace

// The reference holds only until the next call, which may clear the cache.
const CompiledGsubPattern& KorvelScript::getCachedGsubPattern(const kv::string& pattern) {
    if (const CompiledGsubPattern* cached = patternCache.lookup(pattern)) {
        return *cached;
    }
    // A full cache is emptied as a whole before the new pattern goes in, so it doesn't grow past
    // the limit.
    if (patternCache.size() == kMostCachedPatterns) {
        patternCache.clear();
    }
    // The pattern is compiled before `try_emplace` is entered, so one that throws leaves no entry
    // behind.
    return patternCache.try_emplace(pattern, compilePattern(pattern)).first->second;
}

ValuePair KorvelScript::findPair(Arguments args) {
    require(hasSubjectAndPattern(args, 4),
            "string['find'](s, pattern[, init[, plain]]) requires a string and a pattern");
    const Found text = searchedPart(args);
    if (!text) {
        return {};
    }
    const kv::string& pattern = args[1].asString();
    const bool plain = args.size() == 4 && isTruthy(args[3]);
    const Found match = plain ? findPlainText(*text, pattern) : findPattern(*this, *text, pattern);
    if (!match) {
        return {};
    }
    // The searched text ends where the subject ends, so the distance from the match to that end
    // gives the offset in the whole subject. In "hello" from position 3, "l+" matches 3 bytes
    // before the end: the offset is 5 - 3 = 2, and the result is 3 and 4. An empty match gives an
    // end one less than its start.
    const size_t offset = args[0].asString().size() - (text->end() - match->begin());
    return {Variable::makeCount(offset + 1), Variable::makeCount(offset + match->size())};
}

Variable KorvelScript::findFunction(Arguments args) {
    return oneOrBoth(findPair(args));
}

// One fixed pattern gives its two captures. Every other gives the whole match.
ValuePair KorvelScript::matchPair(Arguments args) {
    require(hasSubjectAndPattern(args, 3),
            "string['match'](s, pattern[, init]) requires a string and a pattern");
    const Found text = searchedPart(args);
    if (!text) {
        return {};
    }
    const kv::string& pattern = args[1].asString();
    // Only this exact spelling takes the path with captures: "item-42" gives "item" and "42".
    // Groups in another pattern don't change its result.
    if (pattern == kAlphaDashDigitsPattern) {
        const std::optional<kv::AlphaDashDigits> parts = kv::findAlphaDashDigitsMatch(*text);
        return parts ? ValuePair{Variable::makeString(parts->letters), Variable::makeString(parts->digits)}
                     : ValuePair{};
    }
    const Found match = findPattern(*this, *text, pattern);
    return {match ? Variable::makeString(*match) : Variable(), {}};
}

Variable KorvelScript::matchFunction(Arguments args) {
    return oneOrBoth(matchPair(args));
}

PatternMatches KorvelScript::gmatchMatches(Arguments args) {
    require(hasSubjectAndPattern(args, 2), "string['gmatch'](s, pattern) requires a string and a pattern");
    return allMatches(*this, args[0].asString(), args[1].asString());
}

Variable KorvelScript::gmatchFunction(Arguments args) {
    Array texts;
    // All the matches are collected at once, so a script gets a finished array. No match gives an
    // empty one.
    for (PatternMatches matches = gmatchMatches(args); const Found match = matches.next();) {
        // Tested before the element is added, so the array doesn't grow past the limit first.
        requireArraySize(texts.size() + 1);
        texts.push_back(Variable::makeString(*match));
    }
    return Variable(std::move(texts));
}

Variable KorvelScript::gsubFunction(Arguments args) {
    require(args.size() == 3, "gsub(string, pattern, replacement) requires exactly 3 arguments");
    // The result is the new text alone, without a count of the replacements.
    return gsubImpl(args[0], args[1], args[2]);
}

Variable KorvelScript::gsubImpl(const Variable& subject, const Variable& pattern,
                                const Variable& replacement) {
    require(subject.isString(), "gsub(string, pattern, replacement): first argument must be a string");
    require(pattern.isString(),
            "gsub(string, pattern, replacement): second argument must be a string pattern");
    require(replacement.isString() || replacement.isTable(),
            "gsub(string, pattern, replacement): replacement must be a string or table");
    const kv::string& text = subject.asString();
    return Variable(kv::TextBuilder::build(requireStringSize, text.size(), [&](kv::TextBuilder& out) {
        // "%d" goes byte by byte and needs neither PatternMatches nor a compiled regex. "%d+"
        // takes the other branch, where allMatches leaves the regex out.
        if (pattern.asString() == kDigitPattern) {
            substituteDigits(out, text, replacement);
        } else {
            substituteMatches(out, allMatches(*this, text, pattern.asString()), replacement);
        }
    }));
}
