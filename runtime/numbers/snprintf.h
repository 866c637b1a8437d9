// Formatted printing with flags, width and precision, for the conversions c d i o u x X (of an int),
// e E f F g G (of a double) and s. Padding is counted rather than built, so measuring a conversion with a
// huge width or precision takes neither memory nor time.
#pragma once

#include <cstddef>

namespace kv {

// Returns the length of the whole text, of which `size` - 1 bytes at most are stored before a NUL; a size
// of 0 only measures. Negative for a text longer than the largest int, and for a length letter, a "*" or
// another conversion. A NaN is written without its sign, on which the two targets do not agree.
int snprintf(char* buffer, size_t size, const char* format, ...);

} // namespace kv
