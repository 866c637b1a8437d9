#include "runtime/support/regex_matcher.h"

#include <algorithm>

#include "runtime/support/ascii.h"
#include "runtime/support/exception.h"
#include "runtime/support/stack_guard.h"

namespace kv::detail {

namespace {

// Counted, so that both targets give up on the same patterns.
constexpr int kMostOpenChoices = 2000;

constexpr char kNoQuantifier = '\0';

[[noreturn, gnu::cold]] void failTooComplex() {
    throw runtime_error("pattern is too complex");
}

// Passes one byte, with the backslash that quotes it if there is one.
char takeByte(const char*& at, const char* end) {
    if (*at == '\\' && at + 1 != end) {
        ++at;
    }
    return *at++;
}

} // namespace

RegexMatcher::RegexMatcher(const regex& re, string_view text)
    : pattern_(re.pattern().data()), patternEnd_(pattern_ + re.pattern().size()),
      text_(text.empty() ? "" : text.data()), textEnd_(text_ + text.size()),
      ignoreCase_((re.flags() & regex::icase) != 0), unclosedFrom_(patternEnd_) {}

inline RegexMatcher::Atom RegexMatcher::atomAt(const char* at) {
    if (*at == '.') {
        return {Atom::Kind::Any, '\0', at, at + 1};
    }
    if (const char* close = *at == '[' ? regex_class_end(at) : nullptr) {
        return {Atom::Kind::Class, '\0', at, close + 1};
    }
    const char* end = at;
    const char literal = takeByte(end, patternEnd_);
    return {Atom::Kind::Literal, literal, at, end};
}

inline char RegexMatcher::quantifierAt(const char* at) const {
    return at != patternEnd_ && (*at == '*' || *at == '+' || *at == '?') ? *at : kNoQuantifier;
}

inline bool RegexMatcher::isEndAnchor(const char* at) const {
    return at + 1 == patternEnd_ && *at == '$';
}

inline const char* RegexMatcher::regex_class_end(const char* open) {
    if (open >= unclosedFrom_) {
        return nullptr;
    }
    for (const char* at = open + 1; at != patternEnd_; takeByte(at, patternEnd_)) {
        if (*at == ']') {
            return at;
        }
    }
    unclosedFrom_ = open;
    return nullptr;
}

inline char RegexMatcher::fold(char c) const {
    return ignoreCase_ ? tolower(c) : c;
}

inline bool RegexMatcher::regex_char_equal(char a, char b) const {
    return a == b || (ignoreCase_ && tolower(a) == tolower(b));
}

// A single item is a range of one byte. Ranges compare as signed bytes, and may be written backwards.
inline bool RegexMatcher::regex_class_contains(const char* open, const char* close, char c) const {
    const bool negated = open[1] == '^';
    const signed char byte = fold(c);
    for (const char* at = open + (negated ? 2 : 1); at != close;) {
        const signed char from = fold(takeByte(at, close));
        signed char to = from;
        if (*at == '-' && at + 1 != close) {
            to = fold(takeByte(++at, close));
        }
        if (byte >= std::min(from, to) && byte <= std::max(from, to)) {
            return !negated;
        }
    }
    return negated;
}

inline bool RegexMatcher::regex_atom_matches(const Atom& atom, char c) const {
    if (atom.kind == Atom::Kind::Literal) {
        return regex_char_equal(atom.literal, c);
    }
    return atom.kind == Atom::Kind::Any || regex_class_contains(atom.begin, atom.end - 1, c);
}

// Passes the text bytes that the atom matches, or those that it does not.
const char* RegexMatcher::skipWhile(const Atom& atom, bool matching, const char* at) const {
    while (at != textEnd_ && regex_atom_matches(atom, *at) == matching) {
        ++at;
    }
    return at;
}

// Whatever else a quantifier tries first, its last resort is one occurrence: the loop goes on with that.
const char* RegexMatcher::regex_match_here(const char* pattern, const char* at, int depth) {
    while (pattern != patternEnd_) {
        if (isEndAnchor(pattern)) {
            return at == textEnd_ ? at : nullptr;
        }
        const Atom atom = atomAt(pattern);
        const char quantifier = quantifierAt(atom.end);
        const bool optional = quantifier == '*' || quantifier == '?';
        pattern = quantifier == kNoQuantifier ? atom.end : atom.end + 1;
        if (at == textEnd_ || !regex_atom_matches(atom, *at)) {
            if (!optional) {
                return nullptr;
            }
            continue;
        }
        if (const char* end = optional ? tryRest(pattern, at, depth) : nullptr) {
            return end;
        }
        ++at;
        if (quantifier == '*' || quantifier == '+') {
            for (const char* runEnd = skipWhile(atom, true, at); runEnd != at; --runEnd) {
                if (const char* end = tryRest(pattern, runEnd, depth)) {
                    return end;
                }
            }
        }
    }
    return at;
}

inline const char* RegexMatcher::tryRest(const char* pattern, const char* at, int depth) {
    if (pattern == patternEnd_) {
        return at;
    }
    if (depth == kMostOpenChoices || stackExhausted()) {
        failTooComplex();
    }
    return regex_match_here(pattern, at, depth + 1);
}

regex_match_result RegexMatcher::resultFor(const char* start, const char* end) const {
    if (end == nullptr) {
        return {};
    }
    return {true, static_cast<std::uint32_t>(start - text_), static_cast<std::uint32_t>(end - start)};
}

regex_match_result RegexMatcher::search() {
    if (pattern_ == patternEnd_) {
        return resultFor(text_, text_);
    }
    if (*pattern_ == '^') {
        return resultFor(text_, regex_match_here(pattern_ + 1, text_, 0));
    }
    const Atom first = atomAt(pattern_);
    const char quantifier = quantifierAt(first.end);
    const bool firstIsNeeded = quantifier != '*' && quantifier != '?' && !isEndAnchor(pattern_);
    for (const char* start = text_;; ++start) {
        if (firstIsNeeded) {
            start = skipWhile(first, false, start);
        }
        const char* end = regex_match_here(pattern_, start, 0);
        if (end != nullptr || start == textEnd_) {
            return resultFor(start, end);
        }
        // A leading run that failed has tried every end that a later start within it could reach.
        if ((quantifier == '*' || quantifier == '+') && regex_atom_matches(first, *start)) {
            start = skipWhile(first, true, start) - 1;
        }
    }
}

} // namespace kv::detail
