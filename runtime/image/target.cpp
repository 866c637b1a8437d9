// What the runtime asks of its target, for a flat image. The linker script places the interface block.
#include "runtime/platform/target.h"

namespace {

constexpr size_t kHostStack = 2 << 20;

// For the frames between two checks, the routines that do not recurse, the unwinder and the host's own calls.
constexpr size_t kStackMargin = 128 << 10;

} // namespace

size_t kv::stackBudget() {
    return kHostStack - kStackMargin;
}

void kv::abort() {
    for (;;) {
        asm volatile("cli; hlt");
    }
}
