// Integers to and from text in bases 2 to 36, and the one way in which scripts see a floating-point
// number: fixed notation with six decimals. Unlike their standard namesakes, `from_chars` accepts a "+"
// and the `sto` functions answer a failure with an empty result.
#pragma once

#include "runtime/support/string.h"
#include "runtime/support/string_view.h"

#include <concepts>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace kv {

enum class errc { ok, invalid_argument, value_too_large };

struct to_chars_result {
    char* ptr;
    errc ec;
};

struct from_chars_result {
    const char* ptr;
    errc ec;
};

// Leaves out bool and the character types, which would silently print as numbers.
template <typename T>
concept WholeNumber = std::integral<T> &&(sizeof(T) > 1);

constexpr bool isBase(long long base) {
    return base >= 2 && base <= 36;
}

// 0 to 35 for a digit or a letter of either case, else -1.
constexpr int digit_from_char(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const int lower = c | 0x20;
    return lower >= 'a' && lower <= 'z' ? lower - 'a' + 10 : -1;
}

namespace detail {

struct SignedMagnitude {
    unsigned long long magnitude;
    bool negative;
};

template <WholeNumber Integer>
constexpr SignedMagnitude splitSign(Integer value) {
    const auto bits = static_cast<unsigned long long>(value);
    if constexpr (std::is_signed_v<Integer>) {
        return {value < 0 ? 0 - bits : bits, value < 0};
    } else {
        return {bits, false};
    }
}

// Writes the text so that it ends just before `end`, and returns where it begins.
char* writeDecimalBackwards(char* end, SignedMagnitude number);
to_chars_result writeInteger(char* first, char* last, SignedMagnitude number, int base);

} // namespace detail

// The length of an integer's decimal text, sign included.
constexpr size_t decimalLength(long long value) {
    const auto [magnitude, negative] = detail::splitSign(value);
    size_t length = negative ? 2 : 1;
    for (unsigned long long power = 10; power <= magnitude; power *= 10) {
        ++length;
    }
    return length;
}

// An integer's decimal text on the stack, for appending or looking up without an allocation.
class DecimalText {
public:
    template <WholeNumber Integer>
    explicit DecimalText(Integer value)
        : first_(detail::writeDecimalBackwards(text_ + sizeof text_, detail::splitSign(value))) {}
    DecimalText(const DecimalText&) = delete;
    DecimalText& operator=(const DecimalText&) = delete;

    string_view view() const { return {first_, static_cast<size_t>(text_ + sizeof text_ - first_)}; }

private:
    char text_[20];
    const char* first_;
};

// Writes no terminator, and nothing at all when the text does not fit.
template <WholeNumber Integer>
to_chars_result to_chars(char* first, char* last, Integer value, int base = 10) {
    return detail::writeInteger(first, last, detail::splitSign(value), base);
}

// For int and long long. Takes one sign and a run of digits; `value` changes only on success.
template <std::signed_integral Integer>
from_chars_result from_chars(const char* first, const char* last, Integer& value, int base = 10);

template <WholeNumber Integer>
string to_string(Integer value) {
    return string(DecimalText(value).view());
}

// "1.500000", "-0.000000", "nan", "inf" or "-inf".
string to_string(double value);

inline string to_string(float value) {
    return to_string(static_cast<double>(value));
}

// Each reads the number that the text starts with; `consumed` receives the count of its bytes.
std::optional<int> stoi(string_view text, size_t* consumed = nullptr, int base = 10);
std::optional<long long> stoll(string_view text, size_t* consumed = nullptr, int base = 10);

// Sums the digits one by one in extended precision, so unlike `strtod` it can miss the nearest double.
std::optional<double> stod(string_view text, size_t* consumed = nullptr);

} // namespace kv
