/*
 * The integer functions share one template, which gathers digits against the largest magnitude
 * that the sign allows. The floating ones first measure how far the number reaches and how large
 * it is, then leave its value to std::from_chars. Nothing here clears kv_errno, so a caller that
 * tests it must reset it before the call.
 */
#include "runtime/numbers/strto.h"

#include "runtime/numbers/digit_run.h"
#include "runtime/numbers/mathematics.h"
#include "runtime/support/ascii.h"

#include <charconv>

namespace kv {

namespace {

using detail::Cursor;

Cursor afterWhiteSpace(const char* text) {
    while (isspace(*text)) {
        ++text;
    }
    return {text, nullptr};
}

void reportEnd(char** end, const char* stop) {
    if (end != nullptr) {
        *end = const_cast<char*>(stop);
    }
}

// Passes a "0x", and says what base 0 stands for.
int takeBasePrefix(Cursor& cursor, int base) {
    const char* text = cursor.at;
    if ((base == 0 || base == 16) && text[0] == '0' && tolower(text[1]) == 'x') {
        cursor.at += 2;
        return 16;
    }
    if (base == 0) {
        // The zero is left in place, since in a lone 0 it is the only digit.
        return text[0] == '0' ? 8 : 10;
    }
    return base;
}

template <typename Integer>
Integer readInteger(const char* text, char** end, int base) {
    // Set first, so that the returns without a number leave it at the start of the text.
    reportEnd(end, text);
    Cursor cursor = afterWhiteSpace(text);
    const bool negative = cursor.takeSign();
    base = takeBasePrefix(cursor, base);
    if (!isBase(base)) {
        return 0;
    }
    const detail::DigitRun run =
        detail::takeDigits(cursor, base, detail::largestMagnitude<Integer>(negative));
    if (run.found) {
        reportEnd(end, cursor.at);
    }
    if (run.tooLarge) {
        kv_errno = kOutOfRange;
    }
    // The unsigned extreme must not be negated: 2^64 - 1 would wrap round to 1.
    const bool saturatedUnsigned = run.tooLarge && std::is_unsigned_v<Integer>;
    return detail::withSign<Integer>(run.magnitude, negative && !saturatedUnsigned);
}

long long skipZeros(Cursor& cursor) {
    const char* first = cursor.at;
    while (cursor.accept('0')) {
    }
    return cursor.at - first;
}

long long skipDigits(Cursor& cursor) {
    const char* first = cursor.at;
    while (cursor.takeDigit(10) >= 0) {
    }
    return cursor.at - first;
}

// Passes an unsigned decimal number and gives the count of digits that it has before the point when
// written out: 0 or less for a number below 1. Nothing when no number stands here.
std::optional<long long> skipDecimal(Cursor& cursor) {
    // A digit must stand here or right after a point, so inf, nan and a lone point are no numbers.
    if (!isdigit(cursor.at[cursor.peek() == '.' ? 1 : 0])) {
        return std::nullopt;
    }
    skipZeros(cursor);
    long long order = skipDigits(cursor);
    if (cursor.accept('.')) {
        if (order == 0) {
            // 0.00123 has 2 zeros here and so the order -2, while 123.4 has the order 3 and
            // 123.4e400 has 403.
            order = -skipZeros(cursor);
        }
        skipDigits(cursor);
    }
    return order + detail::takeExponent(cursor, UINT32_MAX);
}

template <typename Real>
Real checkRange(Real value) {
    if (!isfinite(value)) {
        kv_errno = kOutOfRange;
    }
    return value;
}

} // namespace

double strtod(const char* text, char** end) {
    Cursor cursor = afterWhiteSpace(text);
    const bool negative = cursor.takeSign();
    const char* first = cursor.at;
    const std::optional<long long> order = skipDecimal(cursor);
    reportEnd(end, order ? cursor.at : text);
    if (!order) {
        return 0;
    }
    double magnitude = 0;
    // from_chars does not say which end of the range was passed, but the order does: 1e400 has 401
    // and becomes infinity, 1e-400 has -399 and becomes 0.
    if (std::from_chars(first, cursor.at, magnitude).ec == std::errc::result_out_of_range) {
        magnitude = *order > 0 ? kInfinity : 0;
    }
    return checkRange(negative ? -magnitude : magnitude);
}

float strtof(const char* text, char** end) {
    const double value = strtod(text, end);
    // The cast alone could round a value just above the largest float down to it.
    return checkRange(roundToFloat(fabs(value) > FLT_MAX ? copysign(kInfinity, value) : value));
}

int32_t strtol(const char* text, char** end, int base) {
    return readInteger<int32_t>(text, end, base);
}

long long strtoll(const char* text, char** end, int base) {
    return readInteger<long long>(text, end, base);
}

unsigned long long strtoull(const char* text, char** end, int base) {
    return readInteger<unsigned long long>(text, end, base);
}

} // namespace kv
