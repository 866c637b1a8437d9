/*
 * Checks the readers of numbers in three ways: strtod and the integer functions against the C
 * library on generated texts, and the range and literal readers against tables. A comparison
 * covers the value, the number of bytes taken and the error, since a reader can get the value
 * right and still stop in the wrong place. The tables hold the cases where these readers follow
 * rules of their own, such as a plus sign in from_chars.
 */
#include "runtime/numbers/number_text.h"
#include "runtime/numbers/strto.h"
#include "tests/runtime/generated_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kRounds = 100'000;

// Pieces of numbers in any order, so that most texts stop being one somewhere.
std::string generatedText(GeneratedValues& values) {
    // Repeated entries weigh the choice: three of the eight prefixes are empty.
    std::string text = values.oneOf({"", "", "", " ", "\t\n\v\f\r", "+", "-", " -"});
    for (int i = values.below(6); i > 0; --i) {
        const std::string pieces[] = {
            std::to_string(values.integer()),
            std::to_string(values.below(400)),
            values.oneOf({".", ".", "e", "E-", "e+", "0", "000", " ", "z", "F"}),
            values.oneOf(
                {".", "e", "2147483647", "2147483648", "9223372036854775808", "18446744073709551616"}),
        };
        text += values.oneOf(pieces);
    }
    return text;
}

// The value, the bytes taken, and whether the range error was raised.
template <class Read>
auto outcome(const std::string& text, int& error, Read read) {
    char* end = nullptr;
    // The functions set the error only on failure, so an old one must be cleared first. It comes
    // in by reference because the two libraries use different variables.
    error = 0;
    const auto value = read(text.c_str(), &end);
    return std::tuple(value, end - text.c_str(), error == ERANGE);
}

TEST(NumberReading, DoublesAgreeWithTheCLibrary) {
    GeneratedValues values;
    const auto compare = [](const std::string& text) {
        const auto [value, length, tooLarge] = outcome(text, kv_errno, kv::strtod);
        const auto [expected, expectedLength, outOfRange] = outcome(text, errno, std::strtod);
        ASSERT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << text;
        ASSERT_EQ(length, expectedLength) << text;
        // The C library may also raise the range error for results too small; ours is expected to
        // raise it only for an overflow, hence the test for infinity.
        ASSERT_EQ(tooLarge, outOfRange && std::isinf(expected)) << text;
    };
    // A failed ASSERT inside the lambda leaves only the lambda, so the loop itself has to look for
    // failures.
    for (int i = 0; i < kRounds && !HasFailure(); ++i) {
        compare(generatedText(values));
        const double low = values.between(-1023, 1023);
        // The middle between two neighbouring doubles fits the wider type exactly. Printed with
        // 800 digits it is a true tie; cut to 17 or 25 it usually falls just to one side, so one
        // late digit decides the rounding.
        const long double halfway = (low + static_cast<long double>(std::nextafter(low, 0))) / 2;
        char text[900];
        std::snprintf(text, sizeof text, "%.*Le", values.oneOf({3, 16, 17, 25, 800}), halfway);
        compare(text);
    }
    // The exponent must be set off against the digits before either is judged: this text is
    // exactly 1, and the next is about 1e-400, which becomes zero.
    compare("0." + std::string(5000, '0') + "1e5001");
    compare(std::string(5000, '9') + "e-5400");
}

TEST(NumberReading, OnlyDecimalNotationIsAFloatAndItMustFit) {
    using Outcome = std::tuple<float, ptrdiff_t, bool>;
    // Only the zero of "0x10" is taken, and a value too small becomes zero without an error.
    // 3.4028235e38 lies just above FLT_MAX and counts as too large instead of being rounded down
    // to it.
    const std::pair<const char*, Outcome> cases[] = {
        {"inf", {0, 0, false}},
        {"nan", {0, 0, false}},
        {"0x10", {0, 1, false}},
        {"1e-60", {0, 5, false}},
        {"340282346638528859811704183484516925440", {FLT_MAX, 39, false}},
        {"-3.4028235e38", {-INFINITY, 13, true}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(outcome(text, kv_errno, kv::strtof), expected) << text;
    }
}

TEST(NumberReading, IntegersAgreeWithTheCLibrary) {
    GeneratedValues values;
    for (int i = 0; i < kRounds; ++i) {
        const int base = values.oneOf({0, 2, 8, 10, 10, 10, 16, 36});
        const std::string text = i % 8 == 0 ? values.oneOf({"0x1", "-0Xf"}) + std::to_string(values.integer())
                                            : generatedText(values);
        const auto read = [&](int& error, auto function) {
            return outcome(text, error,
                           [&](const char* from, char** end) { return function(from, end, base); });
        };
        ASSERT_EQ(read(kv_errno, kv::strtoull), read(errno, std::strtoull)) << text << " in base " << base;
        ASSERT_EQ(read(kv_errno, kv::strtoll), read(errno, std::strtoll)) << text << " in base " << base;

        const auto [wide, length, ignored] = read(errno, std::strtoll);
        // Our strtol yields an int, so the expected value is the 64-bit result clamped to that
        // range, and the error is due exactly when clamping changed it. For 2147483648 that gives
        // INT_MAX and an error.
        const int narrow = static_cast<int>(std::clamp<long long>(wide, INT_MIN, INT_MAX));
        ASSERT_EQ(read(kv_errno, kv::strtol), std::tuple(narrow, length, narrow != wide)) << text;
    }
}

TEST(NumberReading, ABarePrefixOrABadBaseIsNoNumber) {
    for (const auto& [text, base] : {std::pair("0x", 16), {"0xg", 0}, {"0", 1}, {"7", 37}, {"7", -10}}) {
        char* end = nullptr;
        EXPECT_EQ(kv::strtol(text, &end, base), 0);
        // Nothing at all is taken, not even the zero of a bare prefix.
        EXPECT_EQ(end, text) << text << " in base " << base;
    }
}

template <class Integer>
struct RangeCase {
    std::string_view text;
    int base;
    Integer value;
    ptrdiff_t length;
    kv::errc error = kv::errc::ok;
};

// Stands in the variable before each call, so a refused text that still wrote a value would show.
constexpr int kUntouched = 77;

template <class Integer>
void expectRanges(std::initializer_list<RangeCase<Integer>> cases) {
    for (const auto& [text, base, expected, length, error] : cases) {
        Integer value = kUntouched;
        const auto [stop, reported] = kv::from_chars(text.begin(), text.end(), value, base);
        EXPECT_EQ(std::tuple(value, stop - text.begin(), reported), std::tuple(expected, length, error))
            << text;
    }
}

TEST(NumberReading, ARangeTakesOneSignAndARunOfDigits) {
    using enum kv::errc;
    // The view's end stops the run even where more digits follow in memory, as in the "123" cut to
    // two. A prefix has no meaning here, so "0x1F" gives 0 and stops at the x. A number too large
    // is still walked to its last digit, so the stop tells it from a text with no number, which
    // takes 0 bytes.
    expectRanges<int>({
        {"+42", 10, 42, 3},
        {"12abc", 10, 12, 2},
        {std::string_view("123", 2), 10, 12, 2},
        {"fF\xC1", 16, 255, 2},
        {"0x1F", 16, 0, 1},
        {"-2147483648", 10, INT_MIN, 11},
        {"2147483648", 10, kUntouched, 10, value_too_large},
        {"-2147483649", 10, kUntouched, 11, value_too_large},
        {"", 10, kUntouched, 0, invalid_argument},
        {"+-5", 10, kUntouched, 0, invalid_argument},
        {" 5", 10, kUntouched, 0, invalid_argument},
        {"5", 37, kUntouched, 0, invalid_argument},
    });
    expectRanges<long long>({
        {"9223372036854775807", 10, LLONG_MAX, 19},
        {"-9223372036854775808", 10, LLONG_MIN, 20},
        {"9223372036854775808", 10, kUntouched, 19, value_too_large},
        {"99999999999999999999x", 10, kUntouched, 20, value_too_large},
    });

    size_t consumed = 0;
    EXPECT_EQ(kv::stoll("12ab", &consumed), 12);
    EXPECT_EQ(consumed, 2U);
    EXPECT_EQ(kv::stoll("9223372036854775808"), std::nullopt);
    EXPECT_EQ(kv::stoi("2147483648"), std::nullopt);
}

TEST(NumberReading, ALiteralIsSummedDigitByDigit) {
    // An exponent without digits is left unread, so "1e+" takes one byte. Too large a literal
    // gives infinity, not a refusal, and a zero stays zero under any exponent, even one beyond an
    // int.
    const std::tuple<const char*, double, size_t> cases[] = {
        {" \t-12.5", -12.5, 7},   {".5", 0.5, 2},           {"1.", 1, 2},
        {"2e3", 2000, 3},         {"2E-2", 0.02, 4},        {"1e+", 1, 1},
        {"-0", -0.0, 2},          {"3.14159x", 3.14159, 7}, {"1e400", INFINITY, 5},
        {"0e99999999999", 0, 13}, {"1e-99999", 0, 8},
    };
    for (const auto& [text, value, length] : cases) {
        size_t consumed = 0;
        // Comparing the bits tells -0.0 from 0.0.
        EXPECT_EQ(std::bit_cast<uint64_t>(kv::stod(text, &consumed).value()), std::bit_cast<uint64_t>(value))
            << text;
        EXPECT_EQ(consumed, length) << text;
    }
    // Space and tab may lead a literal, but the vertical tab that strtod skips may not.
    for (const char* text : {"", " ", ".", "-", "+-1", "e5", "\v1"}) {
        EXPECT_EQ(kv::stod(text), std::nullopt) << text;
    }
}

} // namespace
