/*
 * Compares the numeric routines with the C library over many generated values, then with fixed
 * cases at the edges of the integer types. Exact functions must match to the bit; sine, cosine,
 * logarithm and power are judged by nearlyCorrect against a long double result. The generator
 * starts from a fixed seed, so a failure comes back on the next run, and exactly() prints its
 * operands without loss.
 */
#include "runtime/numbers/arithmetic.h"
#include "runtime/numbers/mathematics.h"
#include "tests/runtime/generated_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int kRounds = 200'000;

// Any NaN equals any other, but 0.0 and -0.0 differ, which == would not notice.
bool same(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Barely more than half a unit in the last place from a reference that has eleven bits more.
bool nearlyCorrect(double result, long double reference) {
    const double rounded = static_cast<double>(reference);
    // A reference that rounds to an infinity or NaN allows no neighbour: the result must be the
    // same.
    if (same(result, rounded) || !std::isfinite(rounded)) {
        return same(result, rounded);
    }
    // The error is measured against the gap between the two neighbouring doubles. If the reference
    // lies 0.48 of the gap from its rounded value, the neighbour on that side is 0.52 away and
    // passes; at 0.46 it would be 0.54 away and fail. Subnormal results may be off by the whole
    // gap.
    const long double allowed = std::isnormal(rounded) ? 0.53 : 1;
    // A result that equals the rounded value here differs only in the sign of zero, and is
    // refused. The nextafter test admits direct neighbours only.
    return result != rounded && std::abs(result - reference) <= allowed * std::abs(result - rounded) &&
           std::nextafter(rounded, result) == result;
}

std::string exactly(double x, double y = 0) {
    return (std::ostringstream() << std::hexfloat << x << ", " << y).str();
}

TEST(Mathematics, ExactFunctionsEqualTheCLibrarysToTheBit) {
    GeneratedValues values;
    for (int i = 0; i < kRounds; ++i) {
        const double x = values.anyDouble();
        const double y = values.anyDouble();
        ASSERT_TRUE(same(kv::floor(x), std::floor(x))) << exactly(x);
        ASSERT_TRUE(same(kv::ceil(x), std::ceil(x))) << exactly(x);
        ASSERT_TRUE(same(kv::round(x), std::round(x))) << exactly(x);
        ASSERT_TRUE(same(kv::sqrt(x), std::sqrt(x))) << exactly(x);
        ASSERT_TRUE(same(kv::fmod(x, y), std::fmod(x, y))) << exactly(x, y);
        ASSERT_EQ(kv::isfinite(x), std::isfinite(x)) << exactly(x);
    }
}

testing::AssertionResult sineAndCosineAreRight(double x) {
    const bool right = nearlyCorrect(kv::sin(x), sinl(x)) && nearlyCorrect(kv::cos(x), cosl(x));
    return right ? testing::AssertionSuccess() : testing::AssertionFailure() << exactly(x);
}

TEST(Mathematics, SineAndCosineAreRightForHugeAnglesAndBesideTheirZeros) {
    GeneratedValues values;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(sineAndCosineAreRight(values.anyDouble()));
        // The random shift picks a limit from 2 to 2^24, so small multiples come up as often as
        // large ones. Each product lies beside a zero of the sine or cosine, where reducing the
        // angle cancels most leading bits.
        const long double quarterTurns = values.below(2U << values.below(24));
        ASSERT_TRUE(
            sineAndCosineAreRight(static_cast<double>(quarterTurns * std::numbers::pi_v<long double> / 2)));
    }
    // The cosine here is only about 4.7e-19 in size, so a reduction with too few bits of pi would
    // leave mostly noise.
    const double closestToAQuarterTurn = 6381956970095103 * 0x1p797;
    EXPECT_TRUE(sineAndCosineAreRight(closestToAQuarterTurn));
}

TEST(Mathematics, LogarithmsAndPowersAreRight) {
    GeneratedValues values;
    for (int i = 0; i < kRounds; ++i) {
        // Every fourth value lies within a half of 1, on either side, where the logarithm nears
        // zero and a small absolute error becomes a large relative one.
        const double x = i % 4 == 0 ? 1 + values.between(-52, -2) : values.anyDouble();
        ASSERT_TRUE(nearlyCorrect(kv::log(x), logl(x))) << exactly(x);
        // The power becomes e^t with t between 256 and 1024 in size. Doubles overflow near t =
        // 709.8 and reach zero near -745, so both ends are crossed.
        const double reachingTheEndsOfTheRange = values.between(8, 9) / std::log(x);
        for (double y : {values.anyDouble(), reachingTheEndsOfTheRange}) {
            // The extended function has faults of its own at infinity.
            const long double reference = std::isfinite(x) ? powl(x, y) : std::pow(x, y);
            ASSERT_TRUE(nearlyCorrect(kv::pow(x, y), reference)) << exactly(x, y);
        }
    }
}

TEST(Mathematics, APowerThatADoubleCanHoldIsExact) {
    for (long long base = -300; base <= 300; ++base) {
        long long power = base;
        // The limit on the exponent stops the bases -1, 0 and 1, which never grow. The last
        // product stays below 2^53 * 300, about 2.7e18, and so fits a long long.
        for (int exponent = 1; exponent < 60 && std::abs(power) < 1LL << 53; ++exponent, power *= base) {
            ASSERT_EQ(kv::pow(base, exponent), power) << base << "^" << exponent;
        }
        ASSERT_EQ(kv::pow(base * base, 0.5), std::abs(base));
    }
}

TEST(Arithmetic, NoIntegerOperationIsUndefined) {
    EXPECT_EQ(kv::wrappingAdd(INT_MAX, 1), INT_MIN);
    EXPECT_EQ(kv::wrappingSubtract(LLONG_MIN, 1), LLONG_MAX);
    // The product is 2^32 + 65536, of which the low 32 bits remain.
    EXPECT_EQ(kv::wrappingMultiply(65536, 65537), 65536);
    EXPECT_EQ(kv::wrappingDivide(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(kv::wrappingRemainder(LLONG_MIN, -1), 0);
    EXPECT_EQ(kv::abs(INT_MIN), INT_MIN);
    EXPECT_EQ(kv::truncateTo<int>(-2.9), -2);
    EXPECT_EQ(kv::truncateTo<int>(2147483647.9), INT_MAX);
    // What does not fit, NaN included, becomes the smallest integer of the target type, whatever
    // its sign.
    for (double outside : {kv::kNaN, 0x1p63, -1e300, kv::kInfinity}) {
        EXPECT_EQ(kv::truncateTo<int>(outside), INT_MIN);
        EXPECT_EQ(kv::truncateTo<long long>(outside), LLONG_MIN);
    }
}

TEST(Arithmetic, ADoubleWithinTheToleranceOfAnIntegerIsThatInteger) {
    // The tolerance is 2^-52 in absolute terms, with the limit itself included: 1 + 2^-52 counts
    // as 1, while 1 - 3 * 2^-53 is one and a half tolerances away and does not. The integer must
    // also fit a long long, which -2^63 does and 2^63 does not.
    const std::pair<double, std::optional<long long>> cases[] = {
        {1e-20, 0},
        {-0x1p-52, 0},
        {0x1.0000000000001p-52, {}},
        {1 + 0x1p-52, 1},
        {1 + 0x1p-51, {}},
        {-1 + 0x1p-52, -1},
        {1 - 0x3p-53, {}},
        {2 - 0x1p-52, 2},
        {2 + 0x1p-51, {}},
        {2.5, {}},
        {0x1p52 + 1, (1LL << 52) + 1},
        {-0x1p63, LLONG_MIN},
        {0x1p63, {}},
        {kv::kNaN, {}},
        {-kv::kInfinity, {}},
    };
    for (const auto& [x, integer] : cases) {
        EXPECT_EQ(kv::normalisedInteger(x), integer) << exactly(x);
    }
}

} // namespace
