// Numbers for tests that compare over many values. The mixture favours the places where faults hide, and is
// made of integer steps and exact operations only, so that it is the same on every target.
#pragma once

#include "runtime/numbers/mathematics.h"
#include "runtime/support/random.h"

#include <bit>
#include <cstdint>

class GeneratedValues {
public:
    std::uint32_t below(std::uint32_t limit) { return random_() % limit; }

    template <class T, std::size_t Count>
    const T& oneOf(const T (&choices)[Count]) {
        return choices[below(Count)];
    }

    // Of any length and either sign.
    long long integer() {
        const auto full = static_cast<long long>(bits());
        return full >> below(64);
    }

    // Of either sign, with a magnitude from 2^lowest to below 2^(highest + 1), and often a short mantissa.
    double between(int lowest, int highest) {
        const std::uint64_t exponent = 1023 + lowest + below(highest - lowest + 1);
        const std::uint64_t sign = below(2);
        const unsigned dropped = below(2) == 0 ? 0 : below(53);
        return std::bit_cast<double>(sign << 63 | exponent << 52 | bits() >> 12 >> dropped << dropped);
    }

    // Subnormal numbers, infinities and NaN included.
    double anyDouble() {
        static constexpr double kEdges[] = {0.0,
                                            -0.0,
                                            1,
                                            -1,
                                            0.5,
                                            -0.5,
                                            2,
                                            -3,
                                            0.49999999999999994,
                                            0x1p52,
                                            0x1p53,
                                            0x1p63,
                                            -0x1p63,
                                            0x1p64,
                                            FLT_MAX,
                                            DBL_MAX,
                                            DBL_MIN,
                                            DBL_TRUE_MIN,
                                            0.1,
                                            1e23,
                                            2.5,
                                            0.9999995,
                                            0x1p-52,
                                            1e-310,
                                            kv::kNaN,
                                            kv::kInfinity,
                                            -kv::kInfinity};
        switch (below(8)) {
        case 0:
            return oneOf(kEdges);
        case 1:
        case 2:
            return between(-1023, 1023);
        case 3:
        case 4:
            return between(-70, 70);
        default:
            return between(-8, 12);
        }
    }

private:
    std::uint64_t bits() {
        const std::uint64_t high = random_();
        return high << 32 | random_();
    }

    kv::mt19937 random_{1};
};
