/*
 * Checks the writers of numbers against the standard library, and against tables where their rules
 * differ. Integers are compared in every base from 2 to 36, and formatted printing on randomly
 * built formats. For to_string of a double, ties in the sixth decimal are rounded away from zero,
 * so the comparison with the C library leaves them out and the table covers one.
 */
#include "runtime/numbers/number_text.h"
#include "runtime/numbers/snprintf.h"
#include "tests/runtime/generated_values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

namespace {

constexpr int kRounds = 100'000;
// The longest text comes from %f with DBL_MAX and 1100 decimals: 309 digits, a point and the
// decimals, with little around them. The buffer must hold it all, because the length returned
// below is the full one even when the text was cut.
constexpr size_t kRoom = 2000;

template <class... Arguments>
std::string printedByTheCLibrary(const std::string& format, Arguments... arguments) {
    char text[kRoom];
    return {text, static_cast<size_t>(std::snprintf(text, sizeof text, format.c_str(), arguments...))};
}

// Measures first, and then offers exactly the room that was asked for.
template <class Argument>
std::string printed(const std::string& format, Argument argument) {
    // The extra byte is for the terminator. With no room to spare, a measurement that is too small
    // cuts the text and one that is too large leaves a '?' at the end.
    std::vector<char> text(kv::snprintf(nullptr, 0, format.c_str(), argument) + 1, '?');
    kv::snprintf(text.data(), text.size(), format.c_str(), argument);
    EXPECT_EQ(text.back(), '\0');
    // The length comes from the buffer, not from a search for the terminator, because %c may print
    // a zero byte.
    return {text.begin(), text.end() - 1};
}

// The brackets show padding on either side, and the %% checks that printing goes on correctly
// after the argument.
std::string generatedFormat(GeneratedValues& values, std::string_view flags, std::string_view conversions) {
    std::string format = "<%";
    for (int i = values.below(4); i > 0; --i) {
        format += flags[values.below(flags.size())];
    }
    if (values.below(2) == 0) {
        // The width starts at 1, since a 0 here would be read as a flag.
        format += std::to_string(1 + values.below(30));
    }
    format += values.oneOf({"", "", "", ".", ".0", ".1", ".2", ".5", ".12", ".17", ".40", ".1100"});
    return format + conversions[values.below(conversions.size())] + "%%>";
}

TEST(NumberWriting, IntegersAgreeWithTheStandardLibraryInEveryBase) {
    GeneratedValues values;
    for (int i = 0; i < kRounds; ++i) {
        // LLONG_MIN has no positive counterpart, so negating it would overflow. In base 2 it is
        // also the longest text, a minus and 64 digits, which just fills the 65 bytes.
        const long long value = i < 100 ? LLONG_MIN : values.integer();
        const int base = 2 + values.below(35);
        char ours[65];
        char theirs[65];
        ASSERT_EQ(std::string(ours, kv::to_chars(ours, std::end(ours), value, base).ptr),
                  std::string(theirs, std::to_chars(theirs, std::end(theirs), value, base).ptr));
        ASSERT_EQ(kv::to_string(value).c_str(), std::to_string(value));
        ASSERT_EQ(kv::to_string(int32_t(value)).c_str(), std::to_string(int32_t(value)));
        ASSERT_EQ(kv::to_string(uint64_t(value)).c_str(), std::to_string(uint64_t(value)));
    }
}

TEST(NumberWriting, ARefusedConversionWritesNothing) {
    char text[] = "....";
    // The stop tells the refusals apart: the end of the range when room is short, its start when
    // the arguments are bad. The dots must survive both, so the length has to be known before the
    // first character is written.
    const auto expectRefusal = [&](kv::to_chars_result result, char* stop, kv::errc error) {
        EXPECT_TRUE(result.ptr == stop && result.ec == error);
        EXPECT_STREQ(text, "....");
    };
    expectRefusal(kv::to_chars(text, text + 3, -100), text + 3, kv::errc::value_too_large);
    expectRefusal(kv::to_chars(text, text + 4, 1, 1), text, kv::errc::invalid_argument);
    expectRefusal(kv::to_chars(text, text + 4, 1, 37), text, kv::errc::invalid_argument);
    expectRefusal(kv::to_chars(text + 1, text, 1), text + 1, kv::errc::invalid_argument);
    expectRefusal(kv::to_chars(nullptr, text, 1), nullptr, kv::errc::invalid_argument);
    // The same number as in the first refusal, with the one byte more that it needs.
    EXPECT_EQ(kv::to_chars(text, text + 4, -100).ptr, text + 4);
}

TEST(NumberWriting, ADoubleHasSixDecimalsRoundedHalfUp) {
    // 0.0078125 is an exact tie in the sixth decimal, which the C library would round to the even
    // 0.007812. A minus stays even when the digits round to zero, but a NaN loses its sign. The
    // last two values need an integer part beyond the signed, then the unsigned, 64-bit range.
    const std::pair<double, const char*> cases[] = {
        {-0.0, "-0.000000"},
        {-0.0000001, "-0.000000"},
        {0.9999996, "1.000000"},
        {0.0078125, "0.007813"},
        {-kv::kNaN, "nan"},
        {-kv::kInfinity, "-inf"},
        {kv::kInfinity, "inf"},
        {0x1p63, "9223372036854775808.000000"},
        {-0x1p64, "-18446744073709551616.000000"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_STREQ(kv::to_string(value).c_str(), text);
    }
    EXPECT_STREQ(kv::to_string(0.1F).c_str(), "0.100000");
}

TEST(NumberWriting, AwayFromTiesADoubleIsWrittenAsTheCLibraryWritesIt) {
    GeneratedValues values;
    for (int i = 0; i < kRounds; ++i) {
        const double value = values.anyDouble();
        // This is what remains after the sixth decimal, as a fraction: 0.0078125 gives 7812.5 and
        // so 0.5, a tie, which is skipped. For infinities and NaN it is NaN, the comparison fails,
        // and they are skipped too.
        const long double beyondSixDecimals = fmodl(fmodl(std::abs(value), 1) * 1'000'000, 1);
        if (std::abs(beyondSixDecimals - 0.5) > 1e-12) {
            ASSERT_EQ(kv::to_string(value).c_str(), printedByTheCLibrary("%f", value));
        }
    }
}

TEST(FormattedPrinting, AgreesWithTheCLibrary) {
    GeneratedValues values;
    const auto compare = [&](std::string_view flags, std::string_view conversions, auto argument) {
        const std::string format = generatedFormat(values, flags, conversions);
        ASSERT_EQ(printed(format, argument), printedByTheCLibrary(format, argument)) << format;
    };
    for (int i = 0; i < kRounds / 4 && !HasFailure(); ++i) {
        compare("-+ #0", "diouxX", static_cast<int>(values.integer()));
        compare("-+ #0", "eEfFgG", values.anyDouble());
        // Any int will do, as %c prints only its low byte.
        compare("-", "c", static_cast<int>(values.integer()));
        compare("-", "s", values.oneOf({"", "a", "some longer text"}));
    }
}

TEST(FormattedPrinting, CutsShortButMeasuresTheWhole) {
    char text[4];
    // The width must not be built in memory: the buffer takes three characters and a terminator,
    // and the rest is only counted. The second call adds the 1 and the point to its two billion
    // decimals.
    EXPECT_EQ(kv::snprintf(text, sizeof text, "%-2000000000d", 12), 2'000'000'000);
    EXPECT_STREQ(text, "12 ");
    EXPECT_EQ(kv::snprintf(nullptr, 0, "%.2000000000f", 1.0), 2'000'000'002);
    // A width or precision beyond INT_MAX is refused, the second by exactly one, and so are length
    // modifiers, a width from the arguments, unknown conversions and a lone percent sign.
    for (const char* refused : {"%99999999999999999999d", "%.2147483648d", "%ld", "%*d", "%y", "%"}) {
        EXPECT_LT(kv::snprintf(text, sizeof text, refused, 1), 0) << refused;
    }
}

} // namespace
