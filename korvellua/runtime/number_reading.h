// A text that is one number and nothing more, as `tonumber` and the keys of a public map are read. White
// space may lead but not trail, and a value out of range is no number.
#pragma once

#include "runtime/support/string.h"

#include <optional>

namespace korvel::lua {

inline constexpr long long kDecimal = 10;

// Any base will do: a digit or a letter counts if its value is below it. Base 0 goes by the text's prefix.
// The empty text reads as 0.
std::optional<long long> readWholeInteger(const kv::string& text, long long base);

std::optional<double> readWholeFloat(const kv::string& text);

} // namespace korvel::lua
