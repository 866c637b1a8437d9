/*
 * Spreads one seed over the state words, then hands them out one by one, mixed by shifts and
 * masks, and renews the whole state when they run out. Seeding leaves `index_` at the end, so the
 * first draw renews before it reads.
 */
#include "runtime/support/random.h"

namespace kv {

void mt19937::seed(uint32_t value) {
    state_[0] = value;
    for (uint32_t i = 1; i < kStateWords; ++i) {
        state_[i] = 1812433253U * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
    }
    index_ = kStateWords;
}

uint32_t mt19937::operator()() {
    if (index_ == kStateWords) {
        twist();
    }
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680U;
    y ^= (y << 15) & 0xEFC60000U;
    return y ^ (y >> 18);
}

void mt19937::twist() {
    constexpr uint32_t kTopBit = 0x80000000U;
    constexpr uint32_t kMatrix = 0x9908B0DFU;
    constexpr uint32_t kPartnerDistance = 397;
    for (uint32_t i = 0; i < kStateWords; ++i) {
        const uint32_t joined = (state_[i] & kTopBit) | (state_[(i + 1) % kStateWords] & ~kTopBit);
        // Works in place: from i = 227 on, the partner is a word already renewed in this pass.
        state_[i] = state_[(i + kPartnerDistance) % kStateWords] ^ (joined >> 1) ^ (joined % 2 * kMatrix);
    }
    index_ = 0;
}

} // namespace kv
