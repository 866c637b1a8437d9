// What the runtime asks of its target, for a Linux process.
#include "runtime/platform/target.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

kv_program_api kv_program_api_block;

namespace {

// Frames are several times larger here than in an image, above all under the sanitizers, and scripts are to
// meet the counted limits of their language before they meet the end of the stack.
constexpr rlim_t kWantedStack = 32 << 20;

size_t claimStack() {
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    const rlimit raised{std::min(kWantedStack, limit.rlim_max), limit.rlim_max};
    if (limit.rlim_cur < raised.rlim_cur && setrlimit(RLIMIT_STACK, &raised) == 0) {
        limit = raised;
    }
    return std::min(kWantedStack, limit.rlim_cur);
}

} // namespace

size_t kv::stackBudget() {
    static const size_t stack = claimStack();
    return stack / 4 * 3;
}

void kv::abort() {
    std::fflush(stdout);
    std::fputs("machine halted\n", stderr);
    std::_Exit(EXIT_FAILURE);
}
