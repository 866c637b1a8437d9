#include "korvelnoxa/library/patterns.h"

#include "runtime/support/ascii.h"

#include <algorithm>

namespace korvel::ruby {
namespace {

size_t endOfRun(kv::string_view text, size_t position, bool (*belongs)(int)) {
    return static_cast<size_t>(std::find_if_not(text.begin() + position, text.end(), belongs) - text.begin());
}

} // namespace

Match Matches::next() {
    const Match match =
        kind == Kind::Plain ? findPlain() : findRun(kind == Kind::LetterRun ? kv::isalpha : kv::isdigit);
    position = match ? match->end : text.size();
    return match;
}

MatchTotals Matches::measure() const {
    MatchTotals totals;
    Matches rest = *this;
    while (const Match match = rest.next()) {
        ++totals.count;
        totals.bytes += match->size();
    }
    return totals;
}

Match Matches::findPlain() const {
    const size_t start = text.find(plain, position);
    return start == text.npos ? Match() : Range{start, start + plain.size()};
}

Match Matches::findRun(bool (*belongs)(int)) const {
    const auto start =
        static_cast<size_t>(std::find_if(text.begin() + position, text.end(), belongs) - text.begin());
    if (start == text.size()) {
        return {};
    }
    return Range{start, kind == Kind::Digit ? start + 1 : endOfRun(text, start, belongs)};
}

Matches digitRuns(kv::string_view text) {
    return {text, Matches::Kind::DigitRun};
}

Matches matchesOf(kv::string_view text, kv::string_view pattern) {
    return pattern == kDigitRunPattern ? digitRuns(text) : Matches(text, Matches::Kind::Plain, pattern);
}

std::optional<WordAndNumber> findWordAndNumber(kv::string_view text) {
    Matches words(text, Matches::Kind::LetterRun);
    while (const Match word = words.next()) {
        if (!text.substr(word->end).starts_with("-")) {
            continue;
        }
        const Range number = {word->end + 1, endOfRun(text, word->end + 1, kv::isdigit)};
        if (number.size() > 0) {
            return WordAndNumber{*word, number};
        }
    }
    return std::nullopt;
}

} // namespace korvel::ruby
