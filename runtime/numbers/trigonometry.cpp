// Sine and cosine. An angle is split into a whole number of steps, whose sines the compiler has put in a
// table, and a rest so small that a short series does. An awkward angle is split in integer arithmetic, with
// as many digits of pi as its size calls for, so a huge one comes out as exactly as a small one.
#include "runtime/numbers/double_double.h"
#include "runtime/numbers/kernels.h"
#include "runtime/numbers/mathematics.h"

#include <array>
#include <cstdint>

namespace kv {

namespace {

using detail::cubic;
using detail::DoubleDouble;
using detail::exactSum;

constexpr int kStepsPerTurn = 128;
constexpr int kHalfTurn = kStepsPerTurn / 2;
constexpr int kQuarterTurn = kStepsPerTurn / 4;
constexpr DoubleDouble kStep = DoubleDouble{0x1.921fb54442d18p1, 0x1.1a62633145c07p-53} / kHalfTurn;

constexpr auto kSines = [] {
    constexpr int kLastPower = 29;
    std::array<DoubleDouble, kStepsPerTurn> table{};
    for (int i = 1; i <= kQuarterTurn; ++i) {
        const DoubleDouble x = kStep * DoubleDouble{1.0 * i};
        DoubleDouble sine = x;
        for (int n = kLastPower; n > 1; n -= 2) {
            sine = x + -(sine * x * x / (n * (n - 1)));
        }
        table[i] = table[kHalfTurn - i] = sine;
        table[kHalfTurn + i] = table[kStepsPerTurn - i] = -sine;
    }
    return table;
}();

// Below this, neither function has a second term that a double could hold.
constexpr double kNegligibleAngle = 0x1p-27;

// steps * kStep + rest, with the rest at most half a step either way.
struct Angle {
    int steps;
    DoubleDouble rest;
};

// The binary digits of 2/pi, with kWholeBits zeros before the point.
constexpr int kWholeBits = 64;
constexpr uint32_t kTwoOverPi[] = {
    0x00000000, 0x00000000, 0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E,
    0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B,
    0x1FF897FF, 0xDE05980F, 0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D,
    0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046,
};

// A fraction of a full turn to 192 bits, least significant word first. No double comes closer to a
// multiple of pi/2 than 2^-62, so that leaves digits to spare.
constexpr int kTurnWords = 6;
using Turn = std::array<uint32_t, kTurnWords>;

uint64_t join(uint32_t high, uint32_t low) {
    return uint64_t{high} << 32 | low;
}

// 2^exponent radians. The digits of 2/pi before those taken only add full turns.
Turn turnOfPowerOfTwo(int exponent) {
    const auto firstBit = static_cast<unsigned>(kWholeBits + exponent - 2);
    const uint32_t* digits = kTwoOverPi + firstBit / 32;
    Turn turn;
    for (int i = 0; i < kTurnWords; ++i) {
        const uint64_t aligned = join(digits[i], digits[i + 1]) << firstBit % 32;
        turn[kTurnWords - 1 - i] = static_cast<uint32_t>(aligned >> 32);
    }
    return turn;
}

Turn multiply(const Turn& turn, uint64_t factor) {
    Turn product{};
    for (int place = 0; place < 2; ++place) {
        const auto word = static_cast<uint32_t>(factor >> 32 * place);
        uint64_t carry = 0;
        for (int i = place; i < kTurnWords; ++i) {
            carry += uint64_t{word} * turn[i - place] + product[i];
            product[i] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
    }
    return product;
}

// For half a step and more.
[[gnu::cold]] Angle splitExactly(double magnitude) {
    constexpr double kWordRange = 0x1p32;
    constexpr auto kStepInTopWord = static_cast<uint32_t>(kWordRange / kStepsPerTurn);
    const auto [mantissa, exponent] = detail::decompose(magnitude);
    const Turn turn = multiply(turnOfPowerOfTwo(exponent), mantissa);

    const uint32_t steps = (turn.back() + kStepInTopWord / 2) / kStepInTopWord;
    double weight = 1.0 / kStepInTopWord;
    DoubleDouble rest{static_cast<int32_t>(turn.back() - steps * kStepInTopWord) * weight};
    for (int i = kTurnWords - 2; i >= 0; --i) {
        weight /= kWordRange;
        rest = rest + DoubleDouble{turn[i] * weight};
    }
    return {static_cast<int>(steps), rest * kStep};
}

// Subtracts the steps in three parts, of which the first two are short enough to be multiplied exactly. That
// is good to 2^-87, and so to every digit unless nearly all of the angle cancels.
Angle split(double magnitude) {
    constexpr double kStepParts[] = {0x1.921fb54p-5, 0x1.10b461p-35, 0x1.a62633145c06ep-63};
    constexpr double kLargestEasyAngle = 0x1p20;
    constexpr double kSmallestEasyRest = 0x1p-22;
    if (magnitude <= kLargestEasyAngle) {
        const int steps = detail::nearestInteger(magnitude * (1 / kStep.head));
        const DoubleDouble rough = exactSum(magnitude - steps * kStepParts[0], -steps * kStepParts[1]);
        if (steps == 0 || fabs(rough.head) >= kSmallestEasyRest) {
            return {steps, exactSum(rough.head, rough.tail - steps * kStepParts[2])};
        }
    }
    return splitExactly(magnitude);
}

// The sine of magnitude + lead * kStep, by sin(a + r) = sin a cos r + cos a sin r.
double shiftedSine(double magnitude, int lead) {
    const auto [steps, r] = split(magnitude);
    const DoubleDouble& sine = kSines[(steps + lead) & (kStepsPerTurn - 1)];
    const DoubleDouble& cosine = kSines[(steps + lead + kQuarterTurn) & (kStepsPerTurn - 1)];

    const double square = r.head * r.head;
    const double cosineTail = square * cubic(square, -1.0 / 2, 1.0 / 24, -1.0 / 720, 1.0 / 40320);
    const double sineTail =
        r.tail + r.head * square * cubic(square, -1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880);

    const DoubleDouble rise = detail::exactProduct(cosine.head, r.head);
    const DoubleDouble sum = exactSum(sine.head, rise.head);
    const double tails = (sine.tail + cosine.tail * r.head) + (sum.tail + rise.tail);
    return sum.head + (sine.head * cosineTail + cosine.head * sineTail + tails);
}

} // namespace

double sin(double x) {
    if (fabs(x) < kNegligibleAngle) {
        return x;
    }
    return isfinite(x) ? shiftedSine(fabs(x), x < 0 ? kHalfTurn : 0) : kNaN;
}

double cos(double x) {
    if (fabs(x) < kNegligibleAngle) {
        return 1;
    }
    return isfinite(x) ? shiftedSine(fabs(x), kQuarterTurn) : kNaN;
}

} // namespace kv
