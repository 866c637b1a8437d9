// Numbers read from NUL-terminated text in the manner of C: leading white space is skipped, `end` (which
// may be null) is set past the number or to `text` when there is none, and a value too large for the
// result gives the extreme of its sign and sets `kv_errno` to `kOutOfRange`.
#pragma once

#include "runtime/platform/error_number.h"

#include <cstdint>

namespace kv {

// Decimal notation only, correctly rounded. A value too small to represent is zero, and no error.
double strtod(const char* text, char** end);

// `strtod`, rounded once more. Anything above the largest float is too large, however slightly.
float strtof(const char* text, char** end);

// Base 16 allows a leading "0x"; base 0 means 16 after that prefix, 8 after a zero, else 10.
int32_t strtol(const char* text, char** end, int base);
long long strtoll(const char* text, char** end, int base);

// A "-" negates the result modulo 2^64.
unsigned long long strtoull(const char* text, char** end, int base);

} // namespace kv
