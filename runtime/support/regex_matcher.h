// The pattern engine's core: one backtracking search of one text. It keeps its open choices in a list and
// never recurses. An everyday search allocates nothing. One that has backtracked far more than the lengths of
// text and pattern explain starts to record which quantifier has tried which byte and never tries a pair
// twice, which finds the same match in time proportional to the product of the two lengths.
#pragma once

#include "runtime/support/regex_pattern.h"
#include "runtime/support/vector.h"

namespace kv::detail {

class RegexMatcher {
public:
    RegexMatcher(const regex& re, string_view text);

    regex_match_result search();

private:
    // How far a match has come.
    struct Progress {
        const char* pattern;
        const char* text;
        uint32_t quantifiersPassed;
    };

    // A quantified element whose atom matches at `start`, and that has other lengths left to try.
    struct Choice {
        RegexElement element;
        uint32_t quantifier; // its place among the pattern's quantifiers
        const char* start;
        const char* lastTried; // where the rest was last tried; `start` until a run has been taken
    };

    static constexpr size_t kNearChoices = 16;

    // The end of the match of the pattern from `pattern` on, at `at`; null when there is none.
    const char* regex_match_here(const char* pattern, const char* at);
    bool advance(Progress& progress);
    bool choose(const RegexElement& element, Progress& progress);
    void retry(Progress& progress);
    const char* takeRun(const Choice& choice);

    const char* findAtom(const RegexElement& element, const char* from) const;
    const char* skipAtoms(const RegexElement& element, const char* from) const;
    regex_match_result resultFor(const char* start, const char* end) const;

    void pushChoice(const Choice& choice);
    Choice& lastChoice();
    void popChoice();

    void spend(size_t steps);
    void startRecording();
    bool isFirstTry(uint32_t quantifier, const char* at);

    RegexPattern pattern_;
    string_view text_;
    bool textTooShort_ = false; // for the pattern's fixed beginning, so a later start is no use

    Choice nearChoices_[kNearChoices];
    vector<Choice> farChoices_;
    size_t choiceCount_ = 0;

    int64_t stepsUntilRecording_;
    vector<uint8_t> tried_; // once recording, a bit for each quantifier and text byte
};

} // namespace kv::detail
