// Integer arguments stay integers, since a double would round those beyond 2^53.
#include "korvelnoxa/library/builtins.h"
#include "korvelnoxa/runtime/operators.h"

namespace korvel::ruby {
namespace {

BuiltinBody mathFloor, mathCeil, mathAbs, mathMin, mathMax, mathSin, mathCos, mathRad, mathLog, mathSqrt;

constexpr BuiltinDefinition kMathBuiltins[] = {
    {"math_floor", 1, 1, mathFloor},      {"math_ceil", 1, 1, mathCeil},        {"math_abs", 1, 1, mathAbs},
    {"math_min", 1, kAnyNumber, mathMin}, {"math_max", 1, kAnyNumber, mathMax}, {"math_sin", 1, 1, mathSin},
    {"math_cos", 1, 1, mathCos},          {"math_rad", 1, 1, mathRad},          {"math_log", 1, 1, mathLog},
    {"math_sqrt", 1, 1, mathSqrt},
};

constexpr double kRadiansPerDegree = 0.017453292519943295;

RubyValue mathFloor(const BuiltinCall& call) {
    return call.args[0].isInteger() ? call.args[0] : numericResult(kv::floor(call.number(0)));
}

RubyValue mathCeil(const BuiltinCall& call) {
    return call.args[0].isInteger() ? call.args[0] : numericResult(kv::ceil(call.number(0)));
}

RubyValue mathAbs(const BuiltinCall& call) {
    const RubyValue& value = call.args[0];
    if (value.isInteger() && value.asInteger() != std::numeric_limits<long long>::min()) {
        return std::max(value.asInteger(), -value.asInteger());
    }
    return numericResult(kv::fabs(call.number(0)));
}

// A tie, or a comparison with NaN, keeps the earlier argument.
template <OpCode replaces, class Number>
Number extremeOf(const BuiltinCall& call, Number (BuiltinCall::*read)(size_t) const) {
    Number best = (call.*read)(0);
    for (size_t index = 1; call.has(index); ++index) {
        const Number candidate = (call.*read)(index);
        if (inOrder(candidate, best, replaces)) {
            best = candidate;
        }
    }
    return best;
}

template <OpCode replaces>
RubyValue extreme(const BuiltinCall& call) {
    bool allIntegers = true;
    for (const RubyValue& value : call.args) {
        allIntegers = allIntegers && value.isInteger();
    }
    if (allIntegers) {
        return extremeOf<replaces>(call, &BuiltinCall::integer);
    }
    return numericResult(extremeOf<replaces>(call, &BuiltinCall::number));
}

RubyValue mathMin(const BuiltinCall& call) {
    return extreme<OpCode::Lt>(call);
}

RubyValue mathMax(const BuiltinCall& call) {
    return extreme<OpCode::Gt>(call);
}

RubyValue mathSin(const BuiltinCall& call) {
    return kv::sin(call.number(0));
}

RubyValue mathCos(const BuiltinCall& call) {
    return kv::cos(call.number(0));
}

RubyValue mathRad(const BuiltinCall& call) {
    return kv::roundedProduct(call.number(0), kRadiansPerDegree);
}

RubyValue mathLog(const BuiltinCall& call) {
    return kv::log(call.number(0));
}

RubyValue mathSqrt(const BuiltinCall& call) {
    return kv::sqrt(call.number(0));
}

} // namespace

kv::span<const BuiltinDefinition> mathBuiltins() {
    return kMathBuiltins;
}

} // namespace korvel::ruby
