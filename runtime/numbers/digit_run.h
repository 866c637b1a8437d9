// The step that all the readers of number text share: an optional sign, and a run of digits in some base.
#pragma once

#include "runtime/numbers/number_text.h"

#include <limits>

namespace kv::detail {

// A position in a text. `last` may be null when a NUL ends the text, since no step passes one.
struct Cursor {
    const char* at;
    const char* last;

    char peek() const { return at == last ? '\0' : *at; }

    bool accept(char c) {
        const bool found = peek() == c;
        at += found ? 1 : 0;
        return found;
    }

    // True after a "-".
    bool takeSign() { return !accept('+') && accept('-'); }

    // -1, without moving, when no digit of the base stands here.
    int takeDigit(int base) {
        const int digit = digit_from_char(peek());
        if (digit < 0 || digit >= base) {
            return -1;
        }
        ++at;
        return digit;
    }
};

struct DigitRun {
    unsigned long long magnitude = 0; // the limit, when that was passed
    bool found = false;
    bool tooLarge = false;
};

// Takes the whole run, however long.
inline DigitRun takeDigits(Cursor& cursor, int base, unsigned long long limit) {
    DigitRun run;
    for (int digit; (digit = cursor.takeDigit(base)) >= 0;) {
        run.found = true;
        if (__builtin_mul_overflow(run.magnitude, static_cast<unsigned>(base), &run.magnitude) ||
            __builtin_add_overflow(run.magnitude, static_cast<unsigned>(digit), &run.magnitude) ||
            run.magnitude > limit) {
            run.magnitude = limit;
            run.tooLarge = true;
        }
    }
    return run;
}

template <typename Integer>
constexpr unsigned long long largestMagnitude(bool negative) {
    const unsigned long long largest = std::numeric_limits<Integer>::max();
    return std::is_signed_v<Integer> && negative ? largest + 1 : largest;
}

template <typename Integer>
constexpr Integer withSign(unsigned long long magnitude, bool negative) {
    return static_cast<Integer>(negative ? 0 - magnitude : magnitude);
}

// An exponent such as "e-7", held to `limit` either way. Without a digit it is 0 and nothing is taken.
inline long long takeExponent(Cursor& cursor, unsigned long long limit) {
    Cursor ahead = cursor;
    if (!ahead.accept('e') && !ahead.accept('E')) {
        return 0;
    }
    const bool negative = ahead.takeSign();
    const DigitRun run = takeDigits(ahead, 10, limit);
    if (run.found) {
        cursor = ahead;
    }
    return withSign<long long>(run.magnitude, negative);
}

} // namespace kv::detail
