/*
 * Runs the matcher over a text and reports the match as offsets or as pointers into the caller's
 * range. The iterator repeats that search from a moving cursor, and a failed search makes it equal
 * to a default one.
 */
#include "runtime/support/regex.h"

#include "runtime/support/ascii.h"
#include "runtime/support/regex_matcher.h"

namespace kv {

string escapeRegexLiteralChar(char c) {
    const char quoted[] = {'\\', c};
    // `strchr` also finds the terminating zero, so a zero byte is ruled out first.
    const bool special = c != '\0' && strchr("$()*+.?[\\]^{|}", c) != nullptr;
    return special ? string(quoted, 2) : string(&c, 1);
}

bool regex_search(string_view text, const regex& re, regex_match_result* result) {
    const regex_match_result found = detail::RegexMatcher(re, text).search();
    if (result != nullptr) {
        *result = found;
    }
    return found.matched;
}

bool regex_search(const char* first, const char* last, match_results& match, const regex& re) {
    regex_match_result found;
    if (!regex_search(string_view(first, static_cast<size_t>(last - first)), re, &found)) {
        match = {};
        return false;
    }
    const char* start = first + found.position;
    match = {first, last, {start, start + found.length, true}};
    return true;
}

sregex_iterator::sregex_iterator(const char* first, const char* last, const regex& re)
    : cursor_(first), end_(last), re_(&re) {
    search();
}

sregex_iterator& sregex_iterator::operator++() {
    const bool wasEmpty = match_.length() == 0;
    if (atEnd_ || (wasEmpty && match_.whole.second == end_)) {
        return *this = {};
    }
    // An empty match would be found again at the same place, so the cursor passes one byte: after
    // one at offset 3, the search resumes at 4.
    cursor_ = match_.whole.second + (wasEmpty ? 1 : 0);
    search();
    return *this;
}

bool sregex_iterator::operator==(const sregex_iterator& other) const {
    if (atEnd_ || other.atEnd_) {
        return atEnd_ == other.atEnd_;
    }
    return cursor_ == other.cursor_ && end_ == other.end_ && re_ == other.re_;
}

void sregex_iterator::search() {
    atEnd_ = cursor_ > end_ || !regex_search(cursor_, end_, match_, *re_);
}

} // namespace kv
