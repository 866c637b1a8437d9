// A text that is one number and nothing more, as `tonumber` and the keys of a public map are read. White
// space may lead but not trail, and a value out of range is no number.
#pragma once

#include "runtime/numbers/strto.h"
#include "runtime/support/string.h"

#include <optional>

namespace korvel::lua {

inline constexpr int kDecimal = 10;

template <typename Result, typename... Base>
std::optional<Result> readWhole(Result (*read)(const char*, char**, Base...), const kv::string& text,
                                Base... base) {
    char* end = nullptr;
    kv_errno = kv::kNoError;
    const Result result = read(text.c_str(), &end, base...);
    return kv_errno != kv::kOutOfRange && end == text.end() ? std::optional(result) : std::nullopt;
}

// The empty text reads as 0.
inline std::optional<long long> readWholeInteger(const kv::string& text, int base) {
    return readWhole(kv::strtoll, text, base);
}

inline std::optional<double> readWholeFloat(const kv::string& text) {
    return readWhole(kv::strtod, text);
}

} // namespace korvel::lua
