// Logarithms and powers. A power is e^(y log x), which magnifies an error in the logarithm up to 700 times,
// so even extended precision is too little: the logarithm travels as the sum of two numbers.
#include <cstdint>

#include "runtime/numbers/kernels.h"
#include "runtime/numbers/mathematics.h"

namespace kv {

namespace {

// head + tail. A head has at most 32 significant bits wherever it is multiplied, so that product is exact.
struct Sum {
    long double head;
    long double tail;

    long double value() const { return head + tail; }
};

constexpr Sum kLog2 = {0x0.b17217f7p0L, 0x0.d1cf79abc9e3b39803f2f6afp-32L};

// log((1 + s) / (1 - s)) from its second term on, in powers of s^2.
constexpr auto kLogTail = detail::coefficients<13>([](int n) { return 2.0L / (2 * n + 3); });

// e^x from its third term on.
constexpr auto kExpTail = detail::coefficients<14>([](int n) { return 1 / detail::factorial(n + 2); });

// Up to here, repeated multiplication is as exact as the general way and much quicker.
constexpr int kLargestSmallExponent = 8;

// e to this power is far outside the range of a double.
constexpr int kLargestLogarithm = 800;

Sum split(long double x) {
    const long double spread = x * (0x1p32L + 1);
    const long double head = spread - (spread - x);
    return {head, x - head};
}

// For a finite x above 0, written as 2^n * m with m as close to 1 as can be.
Sum logarithm(double x) {
    constexpr std::uint64_t kMantissaOfRootTwo = 0x16A09E667F3BCD;
    const auto [mantissa, exponent] = detail::decompose(x);
    const bool halved = mantissa >= kMantissaOfRootTwo;
    const int n = exponent + detail::kFractionBits + (halved ? 1 : 0);
    const long double m = static_cast<std::int64_t>(mantissa) * (halved ? 0x1p-53L : 0x1p-52L);

    // m = (1 + s) / (1 - s). The remainder of the division gives the digits that s lacks.
    const long double s = (m - 1) / (m + 1);
    const long double sHead = split(s).head;
    const Sum divisor = split(m + 1);
    const long double sTail = (m - 1 - sHead * divisor.head - sHead * divisor.tail) / (m + 1);

    const long double series = s * s * s * detail::polynomial(kLogTail, s * s);
    const long double small = n * kLog2.tail + 2 * sTail + series;
    const long double head = split(n * kLog2.head + 2 * sHead + small).head;
    return {head, n * kLog2.head - head + 2 * sHead + small};
}

long double exponential(Sum x) {
    if (x.head > kLargestLogarithm) {
        return kInfinity;
    }
    if (x.head < -kLargestLogarithm) {
        return 0;
    }
    const auto n = static_cast<int>(round(roundToDouble(x.head / kLog2.head)));
    const long double r = (x.head - n * kLog2.head) + (x.tail - n * kLog2.tail);
    return detail::scaleByPowerOfTwo(1 + (r + r * r * detail::polynomial(kExpTail, r)), n);
}

long double repeatedProduct(long double x, int count) {
    long double product = x;
    while (--count > 0) {
        product *= x;
    }
    return product;
}

long double generalPower(double x, double y) {
    const Sum log = logarithm(x);
    const Sum factor = split(y);
    return exponential({factor.head * log.head, factor.tail * log.head + y * log.tail});
}

bool isWhole(double x) {
    return trunc(x) == x;
}

// For x not below 0, and y other than 0.
double powerOfMagnitude(double x, double y) {
    if (x == 1) {
        return 1;
    }
    if (x == 0 || !isfinite(x) || !isfinite(y)) {
        return (x > 1) == (y > 0) ? kInfinity : 0;
    }
    const bool small = y > 0 && y <= kLargestSmallExponent && isWhole(y);
    const ExtendedPrecision extended;
    const long double power = small ? repeatedProduct(extended.pin(x), static_cast<int>(y))
                                    : generalPower(extended.pin(x), extended.pin(y));
    return extended.pin(static_cast<double>(power));
}

} // namespace

double log(double x) {
    if (x == 0) {
        return -kInfinity;
    }
    if (x < 0 || !isfinite(x)) {
        return x > 0 ? kInfinity : kNaN;
    }
    const ExtendedPrecision extended;
    return extended.pin(static_cast<double>(logarithm(extended.pin(x)).value()));
}

double pow(double x, double y) {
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
