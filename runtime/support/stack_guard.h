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
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return __builtin_expect(here < detail::gStackFloor, false) && detail::belowStackFloor(here);
}

} // namespace kv
