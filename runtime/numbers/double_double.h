// A number held as the sum of two doubles, which gives about twice their digits. Every step relies on plain
// 53-bit rounding, which both targets have, and on nothing overflowing or underflowing.
#pragma once

namespace kv::detail {

struct DoubleDouble {
    double head;
    double tail = 0;
};

// The rounded sum, and what the rounding lost.
constexpr DoubleDouble exactSum(double a, double b) {
    const double sum = a + b;
    const double shareOfB = sum - a;
    return {sum, (a - (sum - shareOfB)) + (b - shareOfB)};
}

// Two parts of 26 bits each, so short that a product of two is exact.
constexpr DoubleDouble halves(double x) {
    const double spread = x * (0x1p27 + 1);
    const double head = spread - (spread - x);
    return {head, x - head};
}

// The rounded product, and what the rounding lost.
constexpr DoubleDouble exactProduct(double a, double b) {
    const double product = a * b;
    const DoubleDouble x = halves(a);
    const DoubleDouble y = halves(b);
    return {product, x.head * y.head - product + x.head * y.tail + x.tail * y.head + x.tail * y.tail};
}

constexpr DoubleDouble operator-(DoubleDouble a) {
    return {-a.head, -a.tail};
}

constexpr DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble sum = exactSum(a.head, b.head);
    return exactSum(sum.head, sum.tail + a.tail + b.tail);
}

constexpr DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble product = exactProduct(a.head, b.head);
    return exactSum(product.head, product.tail + a.head * b.tail + a.tail * b.head);
}

constexpr DoubleDouble operator/(DoubleDouble a, double b) {
    const double quotient = a.head / b;
    const DoubleDouble taken = exactProduct(quotient, b);
    return exactSum(quotient, (a.head - taken.head - taken.tail + a.tail) / b);
}

} // namespace kv::detail
