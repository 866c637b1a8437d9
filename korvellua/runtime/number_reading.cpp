#include "korvellua/runtime/number_reading.h"

#include "runtime/numbers/number_text.h"
#include "runtime/numbers/strto.h"
#include "runtime/support/ascii.h"

#include <algorithm>

namespace korvel::lua {
namespace {

constexpr long long kLargestUsualBase = 36;

template <typename Result, typename... Base>
std::optional<Result> readWhole(Result (*read)(const char*, char**, Base...), const kv::string& text,
                                Base... base) {
    char* end = nullptr;
    kv_errno = kv::kNoError;
    const Result result = read(text.c_str(), &end, base...);
    return kv_errno != kv::kOutOfRange && end == text.end() ? std::optional(result) : std::nullopt;
}

// For the bases that `strtoll` refuses.
std::optional<long long> readInUnusualBase(const kv::string& text, long long base) {
    const char* next = std::find_if_not(text.begin(), text.end(), kv::isspace);
    const int sign = *next == '-' ? -1 : 1;
    next += *next == '-' || *next == '+' ? 1 : 0;
    if (next == text.end() && !text.empty()) {
        return std::nullopt;
    }
    long long value = 0;
    for (; next != text.end(); ++next) {
        const int digit = kv::digit_from_char(*next);
        if (digit < 0 || digit >= base || __builtin_mul_overflow(value, base, &value) ||
            __builtin_add_overflow(value, sign * digit, &value)) {
            return std::nullopt;
        }
    }
    return value;
}

} // namespace

std::optional<long long> readWholeInteger(const kv::string& text, long long base) {
    if (base < 0 || base == 1 || base > kLargestUsualBase) {
        return readInUnusualBase(text, base);
    }
    return readWhole(kv::strtoll, text, static_cast<int>(base));
}

std::optional<double> readWholeFloat(const kv::string& text) {
    return readWhole(kv::strtod, text);
}

} // namespace korvel::lua
