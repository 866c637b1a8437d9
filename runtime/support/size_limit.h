// How much one request of a script may ask for. Running out of memory halts the machine, so a request
// that is plainly too large is refused as a script error before anything is allocated.
#pragma once

#include <cstdint>

namespace kv {

inline constexpr uint64_t kLargestString = uint64_t{256} << 20;

// An element counts as 16 bytes on every target, so that all of them refuse the same requests.
inline constexpr uint64_t kLargestArray = kLargestString / 16;

// Whether `count` copies of `length` bytes are too long for one string.
constexpr bool stringTooLarge(uint64_t length, uint64_t count = 1) {
    uint64_t total = 0;
    return __builtin_mul_overflow(length, count, &total) || total > kLargestString;
}

constexpr bool arrayTooLarge(uint64_t elements) {
    return elements > kLargestArray;
}

} // namespace kv
