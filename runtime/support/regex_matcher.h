// The pattern engine's core: one search of one text, read straight from the pattern's bytes. It recurses
// only where it may have to come back, at a quantifier that has more than one way to go on.
#pragma once

#include "runtime/support/regex.h"

namespace kv::detail {

class RegexMatcher {
public:
    RegexMatcher(const regex& re, string_view text);

    regex_match_result search();

private:
    // One element of the pattern that matches a single byte.
    struct Atom {
        enum class Kind : char { Literal, Any, Class };

        Kind kind;
        char literal;
        const char* begin;
        const char* end;
    };

    Atom atomAt(const char* at);
    char quantifierAt(const char* at) const;
    bool isEndAnchor(const char* at) const;
    const char* regex_class_end(const char* open);

    char fold(char c) const;
    bool regex_char_equal(char a, char b) const;
    bool regex_class_contains(const char* open, const char* close, char c) const;
    bool regex_atom_matches(const Atom& atom, char c) const;
    const char* skipWhile(const Atom& atom, bool matching, const char* at) const;

    // The end of the match of the pattern from `pattern` on, at `at`; null when there is none.
    const char* regex_match_here(const char* pattern, const char* at, int depth);
    const char* tryRest(const char* pattern, const char* at, int depth);
    regex_match_result resultFor(const char* start, const char* end) const;

    const char* pattern_;
    const char* patternEnd_;
    const char* text_;
    const char* textEnd_;
    bool ignoreCase_;

    // No "[" from here on has a "]". Remembered so that a long row of them is not scanned over and over.
    const char* unclosedFrom_;
};

} // namespace kv::detail
