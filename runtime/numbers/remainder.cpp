// The floating remainder, as a long division of the two mantissas.
#include "runtime/numbers/kernels.h"
#include "runtime/numbers/mathematics.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace kv {

double fmod(double x, double y) {
    if (!isfinite(x) || isnan(y) || y == 0) [[unlikely]] {
        return kNaN;
    }
    if (fabs(x) < fabs(y)) {
        return x;
    }
    const detail::BinaryParts dividend = detail::decompose(x);
    const detail::BinaryParts divisor = detail::decompose(y);

    // Without its trailing zeros an everyday divisor is short, and one division does it all.
    const int zeros = std::min(std::countr_zero(divisor.mantissa), dividend.exponent - divisor.exponent);
    const uint64_t modulus = divisor.mantissa >> zeros;
    const int exponent = divisor.exponent + zeros;

    uint64_t rest = dividend.mantissa % modulus;
    for (int pending = dividend.exponent - exponent; pending > 0 && rest != 0;) {
        const int step = std::min(pending, std::countl_zero(rest));
        rest = (rest << step) % modulus;
        pending -= step;
    }
    const auto units = static_cast<double>(static_cast<int64_t>(rest));
    return copysign(detail::scaleByPowerOfTwo(units, exponent), x);
}

} // namespace kv
