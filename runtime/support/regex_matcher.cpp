#include "runtime/support/regex_matcher.h"

#include "runtime/support/exception.h"

#include <climits>

namespace kv::detail {

namespace {

// Patience with plain backtracking: so many steps, and so many more for each byte of text and pattern.
constexpr int64_t kFreeSteps = 4096;
constexpr int64_t kFreeStepsPerByte = 8;

// Both bound the memory of a search. They are counts, so that both targets give up on the same patterns.
constexpr size_t kMostOpenChoices = 1 << 20;
constexpr uint64_t kMostRecordedTries = 1 << 28;

[[noreturn, gnu::cold]] void failTooComplex() {
    throw runtime_error("pattern is too complex");
}

} // namespace

RegexMatcher::RegexMatcher(const regex& re, string_view text)
    : pattern_(re), text_(text.empty() ? string_view() : text),
      stepsUntilRecording_(kFreeSteps +
                           kFreeStepsPerByte * static_cast<int64_t>(text.size() + pattern_.size())) {}

regex_match_result RegexMatcher::search() {
    if (pattern_.size() == 0 || pattern_.isAnchored()) {
        const char* body = pattern_.begin() + (pattern_.isAnchored() ? 1 : 0);
        return resultFor(text_.begin(), regex_match_here(body, text_.begin()));
    }
    const RegexElement first = pattern_.elementAt(pattern_.begin());
    const bool firstIsNeeded = !first.isOptional() && !pattern_.isEndAnchor(pattern_.begin());
    for (const char* start = text_.begin();;) {
        if (firstIsNeeded) {
            start = findAtom(first, start);
        }
        const char* end = regex_match_here(pattern_.begin(), start);
        if (end != nullptr || start == text_.end() || textTooShort_) {
            return resultFor(start, end);
        }
        // A leading run that failed has tried every end that a later start within it could reach.
        start = first.repeats() ? std::max(skipAtoms(first, start), start + 1) : start + 1;
    }
}

inline const char* RegexMatcher::regex_match_here(const char* pattern, const char* at) {
    Progress progress{pattern, at, 0};
    while (!advance(progress)) {
        if (choiceCount_ == 0) {
            return nullptr;
        }
        retry(progress);
    }
    return progress.text;
}

// Goes forward by the first choice of each quantifier. True at the end of the pattern.
inline bool RegexMatcher::advance(Progress& progress) {
    while (progress.pattern != pattern_.end()) {
        const bool textLeft = progress.text != text_.end();
        if (pattern_.isEndAnchor(progress.pattern)) {
            return !textLeft;
        }
        const RegexElement element = pattern_.elementAt(progress.pattern);
        const bool matches = textLeft && pattern_.regex_atom_matches(element, *progress.text);
        progress.pattern = element.next;
        if (element.quantifier == RegexElement::Quantifier::None) {
            if (!matches) {
                textTooShort_ = !textLeft && progress.quantifiersPassed == 0;
                return false;
            }
            ++progress.text;
        } else if (matches ? choose(element, progress) : element.isOptional()) {
            ++progress.quantifiersPassed;
        } else {
            return false;
        }
    }
    return true;
}

// Takes no occurrence where that is allowed, else the longest run. False when this has all failed before.
inline bool RegexMatcher::choose(const RegexElement& element, Progress& progress) {
    if (!isFirstTry(progress.quantifiersPassed, progress.text)) {
        return false;
    }
    Choice choice{element, progress.quantifiersPassed, progress.text, progress.text};
    if (!element.isOptional()) {
        progress.text = choice.lastTried = takeRun(choice);
    }
    if (choice.lastTried != choice.start + 1 && element.next != pattern_.end()) {
        pushChoice(choice);
    }
    return true;
}

// Goes back to the latest choice and takes its next length: the longest run, then ever shorter ones.
inline void RegexMatcher::retry(Progress& progress) {
    spend(1);
    Choice& choice = lastChoice();
    choice.lastTried = choice.lastTried == choice.start ? takeRun(choice) : choice.lastTried - 1;
    progress = {choice.element.next, choice.lastTried, choice.quantifier + 1};
    if (choice.lastTried == choice.start + 1) {
        popChoice();
    }
}

// The end of the longest run. It stops short of a byte that was tried before: all that lies beyond has
// failed.
inline const char* RegexMatcher::takeRun(const Choice& choice) {
    const char* end = choice.start + 1;
    if (!choice.element.repeats()) {
        return end;
    }
    if (tried_.empty()) [[likely]] {
        end = skipAtoms(choice.element, end);
        spend(static_cast<size_t>(end - choice.start));
        return end;
    }
    while (end != text_.end() && pattern_.regex_atom_matches(choice.element, *end) &&
           isFirstTry(choice.quantifier, end)) {
        ++end;
    }
    return end;
}

// The first byte that the atom matches, or the end of the text.
inline const char* RegexMatcher::findAtom(const RegexElement& element, const char* from) const {
    if (element.atom == RegexElement::Atom::Literal && !pattern_.ignoresCase()) {
        const size_t found = text_.find(element.literal, static_cast<size_t>(from - text_.begin()));
        return text_.begin() + std::min(found, text_.size());
    }
    while (from != text_.end() && !pattern_.regex_atom_matches(element, *from)) {
        ++from;
    }
    return from;
}

// The first byte that the atom does not match, or the end of the text.
inline const char* RegexMatcher::skipAtoms(const RegexElement& element, const char* from) const {
    if (element.atom == RegexElement::Atom::Any) {
        return text_.end();
    }
    while (from != text_.end() && pattern_.regex_atom_matches(element, *from)) {
        ++from;
    }
    return from;
}

inline regex_match_result RegexMatcher::resultFor(const char* start, const char* end) const {
    if (end == nullptr) {
        return {};
    }
    return {true, static_cast<uint32_t>(start - text_.begin()), static_cast<uint32_t>(end - start)};
}

inline void RegexMatcher::pushChoice(const Choice& choice) {
    if (choiceCount_ < kNearChoices) [[likely]] {
        nearChoices_[choiceCount_] = choice;
    } else if (choiceCount_ < kMostOpenChoices) {
        farChoices_.push_back(choice);
    } else {
        failTooComplex();
    }
    ++choiceCount_;
}

inline RegexMatcher::Choice& RegexMatcher::lastChoice() {
    return choiceCount_ <= kNearChoices ? nearChoices_[choiceCount_ - 1] : farChoices_.back();
}

inline void RegexMatcher::popChoice() {
    if (--choiceCount_ >= kNearChoices) {
        farChoices_.pop_back();
    }
}

inline void RegexMatcher::spend(size_t steps) {
    stepsUntilRecording_ -= static_cast<int64_t>(steps);
    if (stepsUntilRecording_ < 0 && tried_.empty()) [[unlikely]] {
        startRecording();
    }
}

void RegexMatcher::startRecording() {
    const uint64_t tries = uint64_t{pattern_.countQuantifiers()} * text_.size();
    if (tries > kMostRecordedTries) {
        failTooComplex();
    }
    tried_.resize(static_cast<size_t>(tries / CHAR_BIT + 1));
}

// Always true before recording starts.
inline bool RegexMatcher::isFirstTry(uint32_t quantifier, const char* at) {
    if (tried_.empty()) [[likely]] {
        return true;
    }
    const size_t index = quantifier * text_.size() + static_cast<size_t>(at - text_.begin());
    uint8_t& bits = tried_[index / CHAR_BIT];
    const uint8_t before = bits;
    bits |= 1 << index % CHAR_BIT;
    return bits != before;
}

} // namespace kv::detail
