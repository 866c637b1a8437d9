/*
 * Runs up to 48 nested releases directly. The next one down opens a queue for all that is released
 * below it, and empties it before returning.
 */
#include "runtime/support/release.h"

#include "runtime/support/vector.h"

namespace kv::detail {

namespace {

constexpr unsigned kDeepestRelease = 48;

struct PendingRelease {
    void* object;
    Destroy destroy;
};

unsigned gDepth;
vector<PendingRelease>* gQueue; // set while the deepest release runs

[[gnu::noinline]] void releaseInTurn(PendingRelease first) {
    if (gQueue) {
        gQueue->push_back(first);
        return;
    }
    vector<PendingRelease> queue;
    gQueue = &queue;
    first.destroy(first.object);
    while (!queue.empty()) {
        const PendingRelease next = queue.back();
        // Copied and popped first, because `destroy` may push more entries onto this queue.
        queue.pop_back();
        next.destroy(next.object);
    }
    gQueue = nullptr;
}

} // namespace

void releaseNested(void* object, Destroy destroy) noexcept {
    if (gDepth == kDeepestRelease) {
        releaseInTurn({object, destroy});
        return;
    }
    ++gDepth;
    destroy(object);
    --gDepth;
}

} // namespace kv::detail
