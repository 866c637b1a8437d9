// The 32-bit Mersenne Twister, MT19937. Scripts see its sequence, so it is the published one exactly.
#pragma once

#include <cstdint>

namespace kv {

class mt19937 {
public:
    explicit mt19937(std::uint32_t value) { seed(value); }

    void seed(std::uint32_t value);
    std::uint32_t operator()();

private:
    static constexpr std::uint32_t kStateWords = 624;

    void twist();

    std::uint32_t state_[kStateWords];
    std::uint32_t index_;
};

} // namespace kv
