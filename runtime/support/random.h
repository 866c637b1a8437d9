// The 32-bit Mersenne Twister, MT19937. Scripts see its sequence, so it is the published one exactly.
#pragma once

#include <cstdint>

namespace kv {

class mt19937 {
public:
    explicit mt19937(uint32_t value) { seed(value); }

    void seed(uint32_t value);
    uint32_t operator()();

private:
    static constexpr uint32_t kStateWords = 624;

    void twist();

    uint32_t state_[kStateWords];
    uint32_t index_;
};

} // namespace kv
