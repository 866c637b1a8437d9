// Releasing nested objects in bounded stack. Owning pointers release through here, so a list nested a
// million deep frees itself like any other: below a fixed depth, objects queue up and go one after another.
#pragma once

namespace kv::detail {

using Destroy = void (*)(void* object);

// Runs `destroy` on `object`: at once, or else before the deepest release under way returns.
void releaseNested(void* object, Destroy destroy) noexcept;

} // namespace kv::detail
