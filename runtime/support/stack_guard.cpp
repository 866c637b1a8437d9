/*
 * An unmeasured floor exceeds ordinary addresses, so the first check lands here and fixes it one
 * budget lower.
 */
#include "runtime/support/stack_guard.h"

#include "runtime/platform/target.h"

namespace kv::detail {

bool belowStackFloor(uintptr_t address) {
    if (gStackFloor == kStackNotMeasured) {
        const size_t budget = stackBudget();
        gStackFloor = address > budget ? address - budget : 0;
    }
    return address < gStackFloor;
}

} // namespace kv::detail
