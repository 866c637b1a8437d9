// The syntax of a pattern, read straight from its bytes whenever the matcher asks: where an element ends,
// how often it may occur, and which bytes it accepts.
#pragma once

#include "runtime/support/ascii.h"
#include "runtime/support/regex.h"

#include <algorithm>

namespace kv::detail {

// An atom, which matches a single byte, with its quantifier.
struct RegexElement {
    enum class Atom : char { Literal, Any, Class };
    enum class Quantifier : char { None, ZeroOrOne = '?', ZeroOrMore = '*', OneOrMore = '+' };

    Atom atom;
    Quantifier quantifier;
    char literal;
    const char* open; // the brackets of a class
    const char* close;
    const char* next;

    bool isOptional() const {
        return quantifier == Quantifier::ZeroOrOne || quantifier == Quantifier::ZeroOrMore;
    }
    bool repeats() const {
        return quantifier == Quantifier::ZeroOrMore || quantifier == Quantifier::OneOrMore;
    }
};

class RegexPattern {
public:
    explicit RegexPattern(const regex& re)
        : text_(re.pattern()), ignoreCase_((re.flags() & regex::icase) != 0), unclosedFrom_(end()) {}

    const char* begin() const { return text_.begin(); }
    const char* end() const { return text_.end(); }
    size_t size() const { return text_.size(); }
    bool ignoresCase() const { return ignoreCase_; }

    bool isAnchored() const { return !text_.empty() && text_.front() == '^'; }
    bool isEndAnchor(const char* at) const { return *at == '$' && at + 1 == end(); }

    // An upper bound: a quantifier's byte may also stand for itself.
    size_t countQuantifiers() const {
        return static_cast<size_t>(std::count_if(begin(), end(), isQuantifier));
    }

    [[gnu::always_inline]] RegexElement elementAt(const char* at) {
        RegexElement element{
            RegexElement::Atom::Literal, RegexElement::Quantifier::None, '\0', at, nullptr, at};
        if (*at == '.') {
            element.atom = RegexElement::Atom::Any;
            ++element.next;
        } else if (const char* close = *at == '[' ? regex_class_end(at) : nullptr) {
            element.atom = RegexElement::Atom::Class;
            element.close = close;
            element.next = close + 1;
        } else {
            element.literal = takeByte(element.next, end());
        }
        if (element.next != end() && isQuantifier(*element.next)) {
            element.quantifier = static_cast<RegexElement::Quantifier>(*element.next++);
        }
        return element;
    }

    [[gnu::always_inline]] bool regex_atom_matches(const RegexElement& element, char c) const {
        if (element.atom == RegexElement::Atom::Literal) {
            return regex_char_equal(element.literal, c);
        }
        return element.atom == RegexElement::Atom::Any ||
               regex_class_contains(element.open, element.close, c);
    }

private:
    static bool isQuantifier(char c) { return c == '*' || c == '+' || c == '?'; }

    // Passes one byte, with the backslash that quotes it if there is one.
    static char takeByte(const char*& at, const char* end) {
        if (*at == '\\' && at + 1 != end) [[unlikely]] {
            ++at;
        }
        return *at++;
    }

    char fold(char c) const { return ignoreCase_ ? tolower(c) : c; }
    bool regex_char_equal(char a, char b) const {
        return a == b || (ignoreCase_ && tolower(a) == tolower(b));
    }

    // Null when the class is never closed.
    const char* regex_class_end(const char* open) {
        if (open >= unclosedFrom_) {
            return nullptr;
        }
        for (const char* at = open + 1; at != end(); takeByte(at, end())) {
            if (*at == ']') {
                return at;
            }
        }
        unclosedFrom_ = open;
        return nullptr;
    }

    // A single item is a range of one byte. Ranges compare as signed bytes, and may be written backwards.
    bool regex_class_contains(const char* open, const char* close, char c) const {
        const bool negated = open[1] == '^';
        const signed char byte = fold(c);
        for (const char* at = open + (negated ? 2 : 1); at != close;) {
            const signed char from = fold(takeByte(at, close));
            signed char to = from;
            if (*at == '-' && at + 1 != close) {
                to = fold(takeByte(++at, close));
            }
            const bool between = (byte - from) * (byte - to) <= 0;
            if (between) {
                return !negated;
            }
        }
        return negated;
    }

    string_view text_;
    bool ignoreCase_;

    // No "[" from here on has a "]". Remembered so that a long row of them is not scanned over and over.
    const char* unclosedFrom_;
};

} // namespace kv::detail
