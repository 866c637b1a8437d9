/*
 * Turns integers and doubles into text in stack buffers, last digits first, because division
 * yields them in that order. The writers chain through the position each returns: for a double the
 * six decimals, the point, then the whole part with its sign. writeInteger builds the text
 * privately before copying it to the caller's range. Finite doubles from 2^64 up take a separate
 * path through std::to_chars.
 */
#include "runtime/numbers/digit_run.h"
#include "runtime/numbers/mathematics.h"
#include "runtime/numbers/number_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>

namespace kv {

namespace {

// Must stay even, since writeGroup emits pairs, and kDecimalScale must stay 10 to this power.
constexpr int kDecimals = 6;
constexpr uint32_t kDecimalScale = 1'000'000;

// "00" to "99", so that one division gives two digits.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Like every writer here, this works from `end` backwards and returns the new beginning.
char* writePair(char* end, uint32_t pair) {
    __builtin_memcpy(end - 2, &kDigitPairs[2 * pair], 2);
    return end - 2;
}

// Exactly kDecimals digits.
char* writeGroup(char* end, uint32_t group) {
    // Leading zeros are kept: 42 becomes "000042".
    for (int i = 0; i < kDecimals; i += 2, group /= 100) {
        end = writePair(end, group % 100);
    }
    return end;
}

char* writeSign(char* end, bool negative) {
    if (negative) {
        *--end = '-';
    }
    return end;
}

char* writeInBase(char* end, detail::SignedMagnitude number, unsigned base) {
    // The body runs once even for 0, which gives "0".
    do {
        *--end = "0123456789abcdefghijklmnopqrstuvwxyz"[number.magnitude % base];
        number.magnitude /= base;
    } while (number.magnitude != 0);
    return writeSign(end, number.negative);
}

// Rounded half up, so up to kDecimalScale itself.
uint32_t scaleFraction(double fraction) {
    return static_cast<uint32_t>(static_cast<long double>(fraction) * kDecimalScale + 0.5L);
}

string hugeToString(double value) {
    // Room for a sign, 309 whole digits, the point and the decimals, so the conversion always
    // fits.
    char text[1 + DBL_MAX_10_EXP + 1 + 1 + kDecimals];
    const char* end = std::to_chars(text, std::end(text), value, std::chars_format::fixed, kDecimals).ptr;
    return string(text, static_cast<size_t>(end - text));
}

} // namespace

char* detail::writeDecimalBackwards(char* end, SignedMagnitude number) {
    // A 64-bit division is a library call on the image, so only the digits that need one get it.
    for (; number.magnitude > UINT32_MAX; number.magnitude /= kDecimalScale) {
        // 5000000042 writes "000042" here and leaves 5000 for the 32-bit loop.
        end = writeGroup(end, static_cast<uint32_t>(number.magnitude % kDecimalScale));
    }
    auto rest = static_cast<uint32_t>(number.magnitude);
    for (; rest >= 100; rest /= 100) {
        end = writePair(end, rest % 100);
    }
    if (rest >= 10) {
        end = writePair(end, rest);
    } else {
        *--end = static_cast<char>('0' + rest);
    }
    return writeSign(end, number.negative);
}

to_chars_result detail::writeInteger(char* first, char* last, SignedMagnitude number, int base) {
    if (first == nullptr || last == nullptr || first > last || !isBase(base)) {
        return {first, errc::invalid_argument};
    }
    // The longest case is a sign and 64 binary digits.
    char text[1 + 64];
    char* const end = std::end(text);
    const char* begin = base == 10 ? writeDecimalBackwards(end, number)
                                   : writeInBase(end, number, static_cast<unsigned>(base));
    if (end - begin > last - first) {
        return {last, errc::value_too_large};
    }
    __builtin_memcpy(first, begin, static_cast<size_t>(end - begin));
    return {first + (end - begin), errc::ok};
}

string to_string(double value) {
    if (!isfinite(value)) {
        return isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    }
    const double magnitude = fabs(value);
    // From here on the whole part would overflow 64 bits.
    if (magnitude >= 0x1p64) {
        return hugeToString(value);
    }
    const uint32_t decimals = withExtendedPrecision(scaleFraction, magnitude - trunc(magnitude));
    // Rounding can carry: 1.9999996 gives decimals of 1000000, which add 1 to the whole part and
    // print as "2.000000".
    const unsigned long long whole = static_cast<unsigned long long>(magnitude) + decimals / kDecimalScale;

    char text[1 + 20 + 1 + kDecimals];
    char* begin = writeGroup(std::end(text), decimals % kDecimalScale);
    *--begin = '.';
    // signbit rather than a comparison with 0, so that negative zero keeps its minus.
    begin = detail::writeDecimalBackwards(begin, {whole, signbit(value)});
    return string(begin, static_cast<size_t>(std::end(text) - begin));
}

} // namespace kv
