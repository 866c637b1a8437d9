// A small backtracking pattern engine: bytes, ".", bracket classes, "\" quoting, the quantifiers "*", "+"
// and "?" on one atom, "^" first and "$" last. It has no groups and no compiled form, and accepts any
// text as a pattern. "*" and "?" prefer no occurrence at all, and only then the longest run.
#pragma once

#include "runtime/support/string.h"
#include "runtime/support/string_view.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace kv {

class regex {
public:
    // The only flag: ignore the case of ASCII letters.
    static constexpr uint32_t icase = 1;

    regex() = default;
    explicit regex(string pattern, uint32_t flags = 0) : pattern_(std::move(pattern)), flags_(flags) {}

    const string& pattern() const { return pattern_; }
    uint32_t flags() const { return flags_; }

private:
    string pattern_;
    uint32_t flags_ = 0;
};

// The pattern text that matches exactly this byte.
string escapeRegexLiteralChar(char c);

struct regex_match_result {
    bool matched = false;
    uint32_t position = ~0U;
    uint32_t length = 0;
};

struct sub_match {
    const char* first = nullptr;
    const char* second = nullptr;
    bool matched = false;

    size_t length() const { return static_cast<size_t>(second - first); }
    string_view view() const { return {first, length()}; }
    string str() const { return string(view()); }
};

// A searched range and its match. Sub-match 0 is the whole match, and there is never another.
struct match_results {
    const char* begin = nullptr;
    const char* end = nullptr;
    sub_match whole;

    size_t size() const { return whole.matched ? 1 : 0; }
    size_t position() const { return static_cast<size_t>(whole.first - begin); }
    size_t length() const { return whole.length(); }
    sub_match operator[](size_t index) const { return index == 0 ? whole : sub_match{}; }
    string str(size_t index = 0) const { return (*this)[index].str(); }
};

// Each finds the leftmost match; `result` may be null. A hopeless search, such as thousands of quantifiers
// backtracking over a long text, throws a `runtime_error`.
bool regex_search(string_view text, const regex& re, regex_match_result* result);
bool regex_search(const char* first, const char* last, match_results& match, const regex& re);

inline bool regex_search(const string& text, match_results& match, const regex& re) {
    return regex_search(text.data(), text.data() + text.size(), match, re);
}

// Walks successive matches. Each search takes the rest as a text of its own, so "^" anchors at the cursor.
class sregex_iterator {
public:
    sregex_iterator() = default;
    sregex_iterator(const char* first, const char* last, const regex& re);
    sregex_iterator(const char* first, const char* last, const regex&& re) = delete;

    const match_results& operator*() const { return match_; }
    const match_results* operator->() const { return &match_; }
    sregex_iterator& operator++();
    bool operator==(const sregex_iterator& other) const;

private:
    void search();

    const char* cursor_ = nullptr;
    const char* end_ = nullptr;
    const regex* re_ = nullptr;
    match_results match_;
    bool atEnd_ = true;
};

} // namespace kv
