// Sine and cosine. The argument is reduced to a quarter turn in integer arithmetic, with as many digits of
// pi as its size calls for, so a huge angle comes out as exactly as a small one.
#include <cstdint>

#include "runtime/numbers/kernels.h"
#include "runtime/numbers/mathematics.h"

namespace kv {

namespace {

constexpr long double kHalfPi = 0x1.921fb54442d18469898cc51701b839a2p0L;

// The binary digits of 2/pi, with kWholeBits zeros before the point.
constexpr int kWholeBits = 64;
constexpr std::uint32_t kTwoOverPi[] = {
    0x00000000, 0x00000000, 0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E,
    0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B,
    0x1FF897FF, 0xDE05980F, 0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D,
    0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046,
};

constexpr long double alternating(int n) {
    return n % 2 == 0 ? -1 : 1;
}

// Both series from their second term on, in powers of x^2.
constexpr auto kSineTail =
    detail::coefficients<9>([](int n) { return alternating(n) / detail::factorial(2 * n + 3); });
constexpr auto kCosineTail =
    detail::coefficients<10>([](int n) { return alternating(n) / detail::factorial(2 * n + 2); });

// quarterTurns * pi/2 + rest, with the rest between -pi/4 and pi/4.
struct Angle {
    unsigned quarterTurns;
    long double rest;
};

// A fraction of a full turn to 192 bits, least significant word first. No double comes closer to a
// multiple of pi/2 than 2^-62, so that leaves digits to spare.
constexpr int kTurnWords = 6;
using Turn = std::array<std::uint32_t, kTurnWords>;

std::uint64_t join(std::uint32_t high, std::uint32_t low) {
    return std::uint64_t{high} << 32 | low;
}

// 2^exponent radians. The digits of 2/pi before those taken only add full turns.
Turn turnOfPowerOfTwo(int exponent) {
    const auto firstBit = static_cast<unsigned>(kWholeBits + exponent - 2);
    const std::uint32_t* digits = kTwoOverPi + firstBit / 32;
    Turn turn;
    for (int i = 0; i < kTurnWords; ++i) {
        const std::uint64_t aligned = join(digits[i], digits[i + 1]) << firstBit % 32;
        turn[kTurnWords - 1 - i] = static_cast<std::uint32_t>(aligned >> 32);
    }
    return turn;
}

Turn multiply(const Turn& turn, std::uint64_t factor) {
    Turn product{};
    for (int place = 0; place < 2; ++place) {
        const auto word = static_cast<std::uint32_t>(factor >> 32 * place);
        std::uint64_t carry = 0;
        for (int i = place; i < kTurnWords; ++i) {
            carry += std::uint64_t{word} * turn[i - place] + product[i];
            product[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
    }
    return product;
}

Angle reduce(double magnitude) {
    if (magnitude <= kHalfPi / 2) {
        return {0, magnitude};
    }
    const auto [mantissa, exponent] = detail::decompose(magnitude);
    const Turn turn = multiply(turnOfPowerOfTwo(exponent), mantissa);

    constexpr std::uint64_t kQuarter = 1ULL << 62;
    const std::uint64_t leading = join(turn[5], turn[4]);
    const std::uint64_t nearest = (leading + kQuarter / 2) / kQuarter;
    long double rest = static_cast<std::int64_t>(leading - nearest * kQuarter);
    rest += join(turn[3], turn[2]) * 0x1p-64L;
    rest += join(turn[1], turn[0]) * 0x1p-128L;
    return {static_cast<unsigned>(nearest), rest * (kHalfPi / kQuarter)};
}

// The sine of magnitude + lead * pi/2.
double shiftedSine(double magnitude, unsigned lead) {
    const ExtendedPrecision extended;
    const auto [quarterTurns, x] = reduce(extended.pin(magnitude));
    const unsigned quadrant = (quarterTurns + lead) % 4;
    const long double square = x * x;
    const long double value = quadrant % 2 == 0 ? x + x * square * detail::polynomial(kSineTail, square)
                                                : 1 + square * detail::polynomial(kCosineTail, square);
    return extended.pin(static_cast<double>(quadrant < 2 ? value : -value));
}

} // namespace

double sin(double x) {
    return isfinite(x) ? copysign(1, x) * shiftedSine(fabs(x), 0) : kNaN;
}

double cos(double x) {
    return isfinite(x) ? shiftedSine(fabs(x), 1) : kNaN;
}

} // namespace kv
