// Logarithms and powers. A table, which the compiler works out, brings each argument so close to a known
// point that a short series does the rest. A power is e^(y log x), which magnifies an error in the logarithm
// up to 700 times, so the logarithm travels as the sum of two doubles.
#include "runtime/numbers/double_double.h"
#include "runtime/numbers/kernels.h"
#include "runtime/numbers/mathematics.h"

#include <array>
#include <cstdint>

namespace kv {

namespace {

using detail::cubic;
using detail::DoubleDouble;
using detail::exactProduct;
using detail::exactSum;

// The head has only 32 bits, so its product with an exponent is exact.
constexpr DoubleDouble kLog2 = {0x1.62e42feep-1, 0x1.a39ef35793c76p-33};

// A number between sqrt(1/2) and sqrt(2) is brought close to 1 by a factor of so many 128ths.
constexpr int kFactorUnit = 128;
constexpr int kSmallestFactor = 90;
constexpr int kLargestFactor = 182;

// Of the reciprocal of each factor, by log((1 + s) / (1 - s)) = 2 (s + s^3/3 + s^5/5 + ...).
constexpr auto kLogarithms = [] {
    constexpr int kLastPower = 31;
    std::array<DoubleDouble, kLargestFactor - kSmallestFactor + 1> table{};
    for (int factor = kSmallestFactor; DoubleDouble & sum : table) {
        const DoubleDouble s = DoubleDouble{1.0 * kFactorUnit - factor} / (kFactorUnit + factor);
        const DoubleDouble square = s * s;
        DoubleDouble power = s + s;
        for (int n = 1; n <= kLastPower; n += 2, power = power * square) {
            sum = sum + power / n;
        }
        ++factor;
    }
    return table;
}();

constexpr int kOctaveBits = 6;
constexpr int kStepsPerOctave = 1 << kOctaveBits;
constexpr DoubleDouble kLogOfStep = {kLog2.head / kStepsPerOctave, kLog2.tail / kStepsPerOctave};

// 2^(i / kStepsPerOctave).
constexpr auto kPowersOfTwo = [] {
    constexpr int kLastPower = 12;
    DoubleDouble step{1};
    for (int n = kLastPower; n > 0; --n) {
        step = DoubleDouble{1} + step * exactSum(kLogOfStep.head, kLogOfStep.tail) / n;
    }
    std::array<DoubleDouble, kStepsPerOctave> table{{{1}}};
    for (int i = 1; i < kStepsPerOctave; ++i) {
        table[i] = table[i - 1] * step;
    }
    return table;
}();

// e to this power is far outside the range of a double.
constexpr int kLargestLogarithm = 800;

// The magnitude 2^exponent * (1 + rest) * kFactorUnit / factor, exactly.
struct Factored {
    int exponent;
    int factor;
    double rest;
};

Factored factorise(double x) {
    constexpr int64_t kMantissaOfRootTwo = 0x16A09E667F3BCD;
    constexpr int64_t kOne = int64_t{kFactorUnit} << (detail::kFractionBits + 1);
    const detail::BinaryParts parts = detail::decompose(x);
    const int halved = parts.mantissa >= kMantissaOfRootTwo ? 1 : 0;
    const auto mantissa = static_cast<int64_t>(parts.mantissa << (1 - halved));
    const int factor = detail::nearestInteger(kOne / static_cast<double>(mantissa));
    const double rest = static_cast<double>(mantissa * factor - kOne) / kOne;
    return {parts.exponent + detail::kFractionBits + halved, factor, rest};
}

// For a finite x above 0.
DoubleDouble logarithm(double x) {
    const auto [exponent, factor, r] = factorise(x);
    const DoubleDouble& known = kLogarithms[factor - kSmallestFactor];
    const DoubleDouble square = exactProduct(r, r);
    const double series = cubic(r, 1.0 / 3, -1.0 / 4, 1.0 / 5, -1.0 / 6) +
                          square.head * square.head * cubic(r, 1.0 / 7, -1.0 / 8, 1.0 / 9, -1.0 / 10);

    const DoubleDouble far = exactSum(exponent * kLog2.head, known.head);
    const DoubleDouble near = exactSum(r, -square.head / 2);
    const DoubleDouble sum = exactSum(far.head, near.head);
    const double tails = (exponent * kLog2.tail + known.tail) + (far.tail + near.tail - square.tail / 2);
    return exactSum(sum.head, r * square.head * series + tails + sum.tail);
}

double exponential(DoubleDouble x) {
    const int steps = detail::nearestInteger(x.head * (1 / (kLogOfStep.head + kLogOfStep.tail)));
    const double r = (x.head - steps * kLogOfStep.head) + (x.tail - steps * kLogOfStep.tail);
    const double growth = r + r * r * (0.5 + r * cubic(r, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720));
    const DoubleDouble& known = kPowersOfTwo[steps & (kStepsPerOctave - 1)];
    return detail::scaleByPowerOfTwo(known.head + (known.tail + known.head * growth), steps >> kOctaveBits);
}

bool isWhole(double x) {
    return trunc(x) == x;
}

// For x not below 0, and y other than 0.
double powerOfMagnitude(double x, double y) {
    if (x == 1) {
        return 1;
    }
    if (x > 0 && isfinite(x)) {
        const DoubleDouble log = logarithm(x);
        if (fabs(y * log.head) <= kLargestLogarithm) {
            const DoubleDouble product = exactProduct(y, log.head);
            return exponential({product.head, product.tail + y * log.tail});
        }
    }
    return (x > 1) == (y > 0) ? kInfinity : 0;
}

} // namespace

double log(double x) {
    if (x == 0) {
        return -kInfinity;
    }
    if (x < 0 || !isfinite(x)) {
        return x > 0 ? kInfinity : kNaN;
    }
    return logarithm(x).head;
}

double pow(double x, double y) {
    if (y == 2) {
        return roundedProduct(x, x);
    }
    if (y == 0 || x == 1) {
        return 1;
    }
    if (isnan(x) || isnan(y) || (x < 0 && isfinite(x) && !isWhole(y))) {
        return kNaN;
    }
    const double magnitude = powerOfMagnitude(fabs(x), y);
    const bool negative = signbit(x) && isWhole(y) && !isWhole(y / 2);
    return negative ? -magnitude : magnitude;
}

} // namespace kv
