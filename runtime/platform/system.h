// Running commands, which the host cannot do.
#pragma once

namespace kv {

inline int system(const char* /*command*/) {
    return -1;
}

} // namespace kv
