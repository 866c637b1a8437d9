#include "korvelnoxa/library/patterns.h"

#include "runtime/support/ascii.h"

#include <algorithm>

namespace korvel::ruby {

Match Matches::next() {
    const Match match = kind == Kind::Plain ? findPlain() : findDigits();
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

Match Matches::findDigits() const {
    const auto start = std::find_if(text.begin() + position, text.end(), kv::isdigit);
    if (start == text.end()) {
        return {};
    }
    const auto end = kind == Kind::Digit ? start + 1 : std::find_if_not(start, text.end(), kv::isdigit);
    return Range{static_cast<size_t>(start - text.begin()), static_cast<size_t>(end - text.begin())};
}

Matches digitRuns(kv::string_view text) {
    return {text, Matches::Kind::DigitRun};
}

Matches matchesOf(kv::string_view text, kv::string_view pattern) {
    return pattern == kDigitRunPattern ? digitRuns(text) : Matches(text, Matches::Kind::Plain, pattern);
}

} // namespace korvel::ruby
