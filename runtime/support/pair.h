// Two values that travel together.
#pragma once

namespace kv {

template <class First, class Second>
struct pair {
    First first;
    Second second;
};

} // namespace kv
