/*
 * Pins down the dialect, the limits and the iteration of the kv regex engine. Tables of cases run
 * through search, which turns a result into a position and a length, or into nothing when there is
 * no match. Random patterns are also compared with ModelPattern, a small table-driven matcher that
 * follows the same order of choices. The remaining tests cover huge inputs, allocation, repeated
 * matching and the result object.
 */
#include "runtime/support/exception.h"
#include "runtime/support/regex.h"
#include "tests/runtime/generated_values.h"
#include "tests/support/test_host.h"

#include <gmock/gmock.h>

namespace {

using namespace std::string_literals;
using testing::ElementsAre;

// The position and the length of a match.
using Match = std::optional<std::pair<size_t, size_t>>;

Match at(size_t position, size_t length) {
    return std::pair(position, length);
}

Match search(const std::string& pattern, const std::string& text, uint32_t flags = 0) {
    // The copy has no terminating zero, so the engine has to rely on the length it is given. A
    // read past the end would leave the buffer, where a memory checker can notice it.
    const std::vector<char> unterminated(text.begin(), text.end());
    const kv::regex re(kv::string(pattern.data(), pattern.size()), flags);
    kv::regex_match_result result;
    return kv::regex_search({unterminated.data(), text.size()}, re, &result)
               ? at(result.position, result.length)
               : std::nullopt;
}

std::string repeated(const std::string& piece, int count) {
    std::string text;
    while (count-- > 0) {
        text += piece;
    }
    return text;
}

struct Case {
    std::string pattern;
    std::string text;
    Match match;
    uint32_t flags = 0;
};

void expectMatches(std::initializer_list<Case> cases) {
    for (const auto& [pattern, text, match, flags] : cases) {
        EXPECT_EQ(search(pattern, text, flags), match)
            << pattern.substr(0, 40) << " in " << text.substr(0, 40);
    }
}

// Both ? and * try zero occurrences first, then the longest run, then shorter ones. So a.*b takes
// only "ab" from "abxb", but in "axbxb" zero fails, the run "xbxb" is tried and shortened to
// "xbx", and the match has length 5. A quantifier with nothing to repeat, at the start or after
// another quantifier, is an ordinary character.
TEST(Regex, QuantifiersPreferNoOccurrenceAndThenTheLongestRun) {
    expectMatches({
        {"ab*", "abbb", at(0, 1)},
        {"ab*c", "abbbc", at(0, 5)},
        {"a*", "aaa", at(0, 0)},
        {"a+", "baaa", at(1, 3)},
        {"x+", "", {}},
        {"colou?r", "colour", at(0, 6)},
        {"a.*b", "abxb", at(0, 2)},
        {"a.*b", "axbxb", at(0, 5)},
        {"*a**", "*aa*", at(0, 4)},
        {"a*?", "aa?", at(0, 3)},
    });
}

// ^ is an anchor only as the first character and $ only as the last; elsewhere they match
// themselves. Groups, alternation and \d do not exist: \d is just the letter d. A dot accepts
// newline and zero bytes too.
TEST(Regex, AnchorsAndEscapesAreSpecialOnlyInTheirPlaces) {
    expectMatches({
        {"", "ab", at(0, 0)},
        {"^ab", "cab", {}},
        {"^*", "*", at(0, 1)},
        {"ab$", "abab", at(2, 2)},
        {"^$", "", at(0, 0)},
        {"a$b^", "a$b^", at(0, 4)},
        {"a\\$", "a$b", at(0, 2)},
        {"\\.\\d", "x1.d", at(2, 2)},
        {"a\\", "a\\", at(0, 2)},
        {"(a|b)", "a(a|b)", at(1, 5)},
        {"..\0"s, "\n\0\0"s, at(0, 3)},
    });
}

// Range bounds may come in either order and are compared as signed bytes: a to \xFF means -1 to
// 97, which takes in \xFF, '!' and 'a' but neither 'z' nor \xFE. An unclosed bracket is literal
// text. [] matches nothing and [^] matches any byte. Ignoring case also applies to negated
// classes, so [^x] refuses 'X', but it leaves bytes such as \xC1 alone.
TEST(Regex, ClassesHoldBytesAndRanges) {
    expectMatches({
        {"[c-a]+", "dabcd", at(1, 3)},
        {"[^a-c]", "abd", at(2, 1)},
        {"[]", "[]", {}},
        {"[^]", "]", at(0, 1)},
        {"[a", "a[a", at(1, 2)},
        {"[a\\]", "a[a]", at(1, 3)},
        {"[a-]+[-z]", "b-a-", at(1, 3)},
        {"[\\]a\\-c]+", "b]-c", at(1, 3)},
        {"[A-\\]]", "^]", at(1, 1)},
        {"[a-\xFF]+", "z\xFE\xFF!a", at(2, 3)},
        {"ABC[A-F]", "abcb", {}},
        {"ABc[A-F][^x]", "abCbXabCby", at(5, 5), kv::regex::icase},
        {"\xC1", "\xE1", {}, kv::regex::icase},
    });
}

TEST(Regex, AnEscapedByteMatchesOnlyItself) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
    }
    for (char byte : everyByte) {
        const kv::string escaped = kv::escapeRegexLiteralChar(byte);
        const std::string pattern(escaped.begin(), escaped.end());
        // Each byte stands at the position equal to its value. The cast keeps bytes from 128 up
        // from turning into negative positions where char is signed.
        EXPECT_EQ(search(pattern, everyByte), at(static_cast<uint8_t>(byte), 1));
        // With neighbours on both sides, an escape that is too weak shows up: a bare '[' would
        // join the ']' that follows into a class.
        EXPECT_EQ(search("x" + pattern + "]", "x"s + byte + "]"), at(0, 3));
    }
}

// A generated pattern, and the order of choices written down as plainly as can be.
struct ModelPattern {
    struct Element {
        std::string accepted;
        size_t fewest;
        size_t most;
    };

    explicit ModelPattern(GeneratedValues& values, int length) {
        // Each atom is paired with the letters it accepts. The texts are made of a, b and c only,
        // so "abc" is enough for the dot and "bc" for [^a].
        constexpr std::pair<const char*, const char*> kAtoms[] = {
            {"a", "a"}, {"a", "a"}, {"b", "b"}, {"c", "c"}, {".", "abc"}, {"[ab]", "ab"}, {"[^a]", "bc"}};
        constexpr std::tuple<const char*, size_t, size_t> kQuantifiers[] = {
            {"", 1, 1}, {"?", 0, 1}, {"*", 0, SIZE_MAX}, {"*", 0, SIZE_MAX}, {"+", 1, SIZE_MAX}};
        while (length-- > 0) {
            const auto [atom, accepted] = values.oneOf(kAtoms);
            const auto [quantifier, fewest, most] = values.oneOf(kQuantifiers);
            elements.push_back({accepted, fewest, most});
            source += atom + std::string(quantifier);
        }
        source += values.oneOf({"", "$"});
    }

    // Row by row from the last element: where the match ends that goes on from each position.
    Match search(const std::string& text) const {
        // rest[t] holds the end of a match of the elements handled so far when they start at t.
        // Before any element that is t itself, or with a final $ only the end of the text.
        std::vector<std::optional<size_t>> rest(text.size() + 1);
        for (size_t t = source.ends_with('$') ? text.size() : 0; t <= text.size(); ++t) {
            rest[t] = t;
        }
        // One row can be updated in place because t rises and only later positions, still holding
        // the previous row, are read. An optional element keeps rest[t], which is the choice of
        // zero occurrences. Otherwise counts are tried from the longest run down: for a+ on "aa",
        // rest[0] becomes rest[2], which is 2.
        for (auto element = elements.rbegin(); element != elements.rend(); ++element) {
            for (size_t t = 0; t <= text.size(); ++t) {
                const size_t run = std::min(text.find_first_not_of(element->accepted, t), text.size()) - t;
                rest[t] = element->fewest == 0 ? rest[t] : std::nullopt;
                for (size_t count = std::min(run, element->most); count > 0 && !rest[t]; --count) {
                    rest[t] = rest[t + count];
                }
            }
        }
        // The first position with an end is the leftmost match, whatever later positions could
        // offer.
        const size_t start = std::find_if(rest.begin(), rest.end(), std::identity()) - rest.begin();
        return start == rest.size() ? std::nullopt : at(start, *rest[start] - start);
    }

    std::vector<Element> elements;
    std::string source;
};

TEST(Regex, AgreesWithAPlainModelAlsoWhenItMustRecordItsTries) {
    GeneratedValues values;
    for (int i = 0; i < 20'000; ++i) {
        // Even rounds allow longer patterns and texts than odd ones, so both small and demanding
        // searches are compared.
        const bool hard = i % 2 == 0;
        const ModelPattern pattern(values, values.below(hard ? 30 : 6));
        std::string text;
        for (int pieces = values.below(hard ? 30 : 6); pieces > 0; --pieces) {
            text += values.oneOf({"a", "b", "c", "ab", "aaaaaaaa", "abab"});
        }
        ASSERT_EQ(search(pattern.source, text), pattern.search(text)) << pattern.source << " in " << text;
    }
}

TEST(Regex, LongPatternsAndTextsNeedNeitherStackNorAges) {
    constexpr int kMany = 300'000;
    const std::string text(kMany, 'a');
    // Several cases have a vast number of ways to fail. With 200 times a? and a final $, no choice
    // from position 0 can cover 201 letters, so the match has to start at 1.
    expectMatches({
        {text, text, at(0, kMany)},
        {text + "b", text, {}},
        {repeated("a?", kMany), text, at(0, 0)},
        {repeated("[ab]*c", kMany), repeated("abc", kMany), at(0, 3 * kMany)},
        {repeated("[", kMany), "[[", {}},
        {".*a.*a.*a.*b", text, {}},
        {"a*a*a*a*a*a*b", text + "cab", at(kMany + 1, 2)},
        {repeated("a?", 200) + "$", repeated("a", 201), at(1, 200)},
        {repeated("a+", 500), repeated("a", 500), at(0, 500)},
    });
    // The same shape succeeds with 500 elements above. At this size the search has to report an
    // error instead of returning a result.
    EXPECT_THROW(search(repeated("a+", kMany), text), kv::runtime_error);
}

TEST(Regex, AnEverydaySearchAllocatesNothing) {
    const kv::regex re("[a-z]+ *= *[0-9]+;?$");
    const std::string text = repeated("some name = value; ", 1000) + "last = 1";
    // The host opens after the pattern is compiled, so only allocations made by the search itself
    // are counted.
    TestHost host;
    EXPECT_TRUE(kv::regex_search(text.c_str(), re, nullptr));
    EXPECT_EQ(host.allocationCount, 0U);
}

std::vector<Match> allMatches(const char* pattern, std::string_view text) {
    const kv::regex re(pattern);
    std::vector<Match> matches;
    for (kv::sregex_iterator match(text.begin(), text.end(), re); match != kv::sregex_iterator(); ++match) {
        matches.push_back(at(match->whole.first - text.begin(), match->length()));
    }
    return matches;
}

// After a match, the remainder counts as a fresh text: ^a matches at 0 and again at 1 in "aaba",
// then fails because the rest begins with b. An empty match moves on by one byte, so the iteration
// ends.
TEST(Regex, IterationTakesEachRestAsATextOfItsOwn) {
    EXPECT_THAT(allMatches("x*", "ab"), ElementsAre(at(0, 0), at(1, 0), at(2, 0)));
    EXPECT_THAT(allMatches("$", "ab"), ElementsAre(at(2, 0)));
    EXPECT_THAT(allMatches("b+", "abbcb"), ElementsAre(at(1, 2), at(4, 1)));
    EXPECT_THAT(allMatches("^a", "aaba"), ElementsAre(at(0, 1), at(1, 1)));
}

TEST(Regex, ResultsHoldTheWholeMatchOrNothing) {
    const kv::string text = "abc";
    kv::match_results match;
    ASSERT_TRUE(kv::regex_search(text, match, kv::regex("b.")));
    EXPECT_TRUE(match.size() == 1 && match.str(0) == "bc" && match.str(1) == "");
    // The same match object is reused, so a failed search has to clear what the successful one
    // left in it.
    ASSERT_FALSE(kv::regex_search(text, match, kv::regex("x")));
    EXPECT_TRUE(match.size() == 0 && match.begin == nullptr && match.str(0) == "");
}

} // namespace
