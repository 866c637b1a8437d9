// The containers' own preconditions. They are tested only in sanitizer builds, where they catch what
// the sanitizers cannot see: an index past the size but within the capacity, a variant read as the wrong
// type.
#pragma once

namespace kv::detail {

#ifdef KORVEL_CHECKED
inline constexpr bool kCheckPreconditions = true;
#else
inline constexpr bool kCheckPreconditions = false;
#endif

[[gnu::always_inline]] constexpr void expect(bool holds) {
    if (kCheckPreconditions && !holds) {
        __builtin_trap();
    }
}

} // namespace kv::detail
