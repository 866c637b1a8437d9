/*
 * Reads numbers from a bounded range and reports failure in the result instead of in kv_errno. The
 * integer readers go through from_chars, which skips no blanks; stod does skip them, and does its
 * own arithmetic in long double. Text after the number is no failure: stoi on 12abc gives 12 and a
 * consumed count of 2.
 */
#include "runtime/numbers/digit_run.h"
#include "runtime/numbers/mathematics.h"
#include "runtime/numbers/number_text.h"

namespace kv {

namespace {

using detail::Cursor;

void reportConsumed(size_t* consumed, string_view text, const char* stop) {
    if (consumed != nullptr) {
        *consumed = static_cast<size_t>(stop - text.data());
    }
}

template <typename Integer>
std::optional<Integer> readInteger(string_view text, size_t* consumed, int base) {
    Integer value = 0;
    const from_chars_result result = from_chars(text.data(), text.data() + text.size(), value, base);
    if (result.ec != errc::ok) {
        return std::nullopt;
    }
    reportConsumed(consumed, text, result.ptr);
    return value;
}

void skipBlanks(Cursor& cursor) {
    while (cursor.accept(' ') || cursor.accept('\t') || cursor.accept('\n') || cursor.accept('\r')) {
    }
}

// Adds the digits around an optional point to `sum`; false when there is none.
bool accumulateDigits(Cursor& cursor, long double& sum) {
    bool found = false;
    for (int digit; (digit = cursor.takeDigit(10)) >= 0; found = true) {
        sum = sum * 10 + digit;
    }
    if (cursor.accept('.')) {
        long double scale = 0.1L;
        for (int digit; (digit = cursor.takeDigit(10)) >= 0; found = true) {
            sum += digit * scale;
            scale *= 0.1L;
        }
    }
    return found;
}

// The power stays finite, so that it cannot meet a zero or an infinity and give NaN.
long double applyExponent(Cursor& cursor, long double sum) {
    const auto exponent = static_cast<int>(detail::takeExponent(cursor, LDBL_MAX_10_EXP));
    long double power = 1;
    for (int i = abs(exponent); i > 0; --i) {
        power *= 10;
    }
    // Dividing keeps small exponents exact, as a 64-bit mantissa holds the powers of ten up to
    // 10^27 but not a tenth: 25e-1 is 25 / 10.
    return exponent < 0 ? sum / power : sum * power;
}

// Must run under withExtendedPrecision, as the sums need the full mantissa. The result is rounded
// to double once, at the end, and one too large for that comes out as infinity.
std::optional<double> takeMagnitude(Cursor& cursor) {
    long double sum = 0;
    if (!accumulateDigits(cursor, sum)) {
        return std::nullopt;
    }
    return roundToDouble(applyExponent(cursor, sum));
}

} // namespace

template <std::signed_integral Integer>
from_chars_result from_chars(const char* first, const char* last, Integer& value, int base) {
    if (first == nullptr || last == nullptr || first > last || !isBase(base)) {
        return {first, errc::invalid_argument};
    }
    Cursor cursor{first, last};
    const bool negative = cursor.takeSign();
    const detail::DigitRun run =
        detail::takeDigits(cursor, base, detail::largestMagnitude<Integer>(negative));
    // A sign without a digit after it does not count as read, and `value` keeps what it held.
    if (!run.found) {
        return {first, errc::invalid_argument};
    }
    if (run.tooLarge) {
        return {cursor.at, errc::value_too_large};
    }
    value = detail::withSign<Integer>(run.magnitude, negative);
    return {cursor.at, errc::ok};
}

// The body is visible only here, so another integer type needs a line of its own.
template from_chars_result from_chars(const char*, const char*, int&, int);
template from_chars_result from_chars(const char*, const char*, long long&, int);

std::optional<int> stoi(string_view text, size_t* consumed, int base) {
    return readInteger<int>(text, consumed, base);
}

std::optional<long long> stoll(string_view text, size_t* consumed, int base) {
    return readInteger<long long>(text, consumed, base);
}

std::optional<double> stod(string_view text, size_t* consumed) {
    Cursor cursor{text.data(), text.data() + text.size()};
    skipBlanks(cursor);
    const bool negative = cursor.takeSign();
    // The cursor goes by reference, so afterwards it stands at the end of the number.
    const std::optional<double> magnitude = withExtendedPrecision(takeMagnitude, cursor);
    if (!magnitude) {
        return std::nullopt;
    }
    reportConsumed(consumed, text, cursor.at);
    // The sign is applied last, which makes -0 a negative zero.
    return negative ? -*magnitude : *magnitude;
}

} // namespace kv
