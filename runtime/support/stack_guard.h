// The backstop of every recursive routine. KorvelBoot has no guard page, so a routine asks here before it
// goes deeper and fails with an error of its own. The first question fixes where the stack is measured from.
#pragma once

#include <cstdint>

namespace kv {

namespace detail {

inline constexpr uintptr_t kStackNotMeasured = UINTPTR_MAX;
inline uintptr_t gStackFloor = kStackNotMeasured;

[[gnu::cold]] bool belowStackFloor(uintptr_t address);

} // namespace detail

[[gnu::always_inline]] inline bool stackExhausted() {
    // A local's address rather than the frame's: asking for the frame would make every caller keep a frame
    // pointer, which costs a register in the interpreters' busiest functions.
    const char marker = 0;
    const auto here = reinterpret_cast<uintptr_t>(&marker);
    return __builtin_expect(here < detail::gStackFloor, false) && detail::belowStackFloor(here);
}

} // namespace kv
