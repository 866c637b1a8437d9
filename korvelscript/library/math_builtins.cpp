// The `math` library. It computes in double precision and rounds once, to a float.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"
#include "runtime/numbers/mathematics.h"

#include <numbers>

namespace {

constexpr double kDegreesInHalfTurn = 180;
constexpr double kRandomDraws = 0x1p32;

Variable rounded(double number) {
    return Variable::makeFloat(kv::roundToFloat(number));
}

double onlyNumber(Arguments args, const char* complaint) {
    require(args.size() == 1, complaint);
    return toDouble(args[0]);
}

// Of equal values the earliest wins.
Variable extreme(Arguments args, int wantedOrder) {
    // Reads the first argument untested, so callers must refuse an empty list beforehand. The
    // comparison has to answer exactly -1 or 1 for a difference, as it is tested for equality with
    // `wantedOrder`. The winner is returned as it was passed, so an integer stays an integer.
    const Variable* best = &args[0];
    for (const Variable& value : args.subspan(1)) {
        if (KorvelScript::compareVariables(value, *best) == wantedOrder) {
            best = &value;
        }
    }
    return *best;
}

Variable pickBetween(int32_t lowest, int32_t highest, uint32_t draw) {
    // The distance is taken as unsigned, so it fits even for the whole int32 range, where it is
    // UINT32_MAX.
    const auto width = static_cast<uint32_t>(subtractInts(highest, lowest));
    // For the whole range `width + 1` would wrap to 0 and the remainder would divide by zero, so
    // the draw itself is the offset. Otherwise, from 1 to 6 the width is 5, and a draw of 20 gives
    // 20 % 6 = 2 and so the result 3.
    const uint32_t offset = width == UINT32_MAX ? draw : draw % (width + 1);
    return Variable::makeInt(addInts(lowest, static_cast<int32_t>(offset)));
}

} // namespace

Variable KorvelScript::floorFunction(Arguments args) {
    const double x = onlyNumber(args, "math['floor'](x) requires exactly 1 argument");
    // The floor is taken first because truncation alone goes toward zero: -2.5 becomes -3 here,
    // not -2.
    return Variable::makeInt(truncateToInt(kv::floor(x)));
}

Variable KorvelScript::ceilFunction(Arguments args) {
    const double x = onlyNumber(args, "math['ceil'](x) requires exactly 1 argument");
    return Variable::makeInt(truncateToInt(kv::ceil(x)));
}

Variable KorvelScript::absFunction(Arguments args) {
    require(args.size() == 1, "math['abs'](x) requires exactly 1 argument");
    const Variable& x = args[0];
    // A float stays a float; any other argument is converted to an integer and gives an integer.
    return x.isFloat() ? Variable::makeFloat(kv::fabsf(x.asFloat())) : Variable::makeInt(kv::abs(toInt(x)));
}

Variable KorvelScript::minFunction(Arguments args) {
    require(!args.empty(), "math['min'](...) requires at least 1 argument");
    return extreme(args, -1);
}

Variable KorvelScript::maxFunction(Arguments args) {
    require(!args.empty(), "math['max'](...) requires at least 1 argument");
    return extreme(args, 1);
}

Variable KorvelScript::sinFunction(Arguments args) {
    return rounded(kv::sin(onlyNumber(args, "math['sin'](x) requires exactly 1 argument")));
}

Variable KorvelScript::cosFunction(Arguments args) {
    return rounded(kv::cos(onlyNumber(args, "math['cos'](x) requires exactly 1 argument")));
}

Variable KorvelScript::radFunction(Arguments args) {
    const double degrees = onlyNumber(args, "math['rad'](x) requires exactly 1 argument");
    return rounded(degrees * kv::roundToDouble(std::numbers::pi) / kDegreesInHalfTurn);
}

// NaN passes the tests of this function and the next.
Variable KorvelScript::logFunction(Arguments args) {
    require(countIsBetween(args, 1, 2), "math['log'](x[, base]) requires 1 or 2 arguments");
    const double x = toDouble(args[0]);
    // Written as a negation because every comparison with NaN is false: `x > 0` would refuse it.
    require(!(x <= 0), "math['log'] requires a positive value");
    if (args.size() == 1) {
        return rounded(kv::log(x));
    }
    const double base = toDouble(args[1]);
    // The logarithm of 1 is 0, which would be the divisor below.
    require(!(base <= 0) && base != 1, "math['log'] base must be positive and not equal to 1");
    // The quotient is formed in double precision, so `log(8, 2)` is rounded to a float only after
    // the division and gives 3.
    return rounded(kv::log(x) / kv::log(base));
}

Variable KorvelScript::sqrtFunction(Arguments args) {
    const double x = onlyNumber(args, "math['sqrt'](x) requires exactly 1 argument");
    require(!(x < 0), "math['sqrt'] requires a non-negative value");
    return rounded(kv::sqrt(x));
}

// A call uses up its draw even when it fails.
Variable KorvelScript::randomFunction(Arguments args) {
    // Each form of the call takes exactly one draw, so the choice of arguments doesn't shift the
    // sequence for later calls.
    const uint32_t draw = randomEngine();
    require(args.size() <= 2, "random function takes 0, 1, or 2 arguments");
    if (args.empty()) {
        // The draw is divided as a double: 2^31 gives 0.5.
        return rounded(draw / kRandomDraws);
    }
    if (args.size() == 1) {
        require(args[0].isInt(), "random function with one argument requires an integer");
        require(args[0].asInt() > 0, "random function requires a positive maximum value");
        return pickBetween(1, args[0].asInt(), draw);
    }
    require(args[0].isInt() && args[1].isInt(), "random function with two arguments requires integers");
    // A reversed pair would turn into a huge width: 5 and 3 differ by -2, which is 4294967294 as
    // unsigned.
    require(args[0].asInt() <= args[1].asInt(), "random function requires min <= max");
    return pickBetween(args[0].asInt(), args[1].asInt(), draw);
}

Variable KorvelScript::randomSeedFunction(Arguments args) {
    require(args.size() == 1, "math['randomSeed'](seed) requires exactly 1 argument");
    // A negative seed wraps modulo 2^32, so -1 seeds with 4294967295.
    randomEngine.seed(static_cast<uint32_t>(toInt(args[0])));
    return {};
}
