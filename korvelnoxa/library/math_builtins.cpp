// Integer arguments stay integers, since a double would round those beyond 2^53.
#include "korvelnoxa/library/builtins.h"
#include "korvelnoxa/runtime/operators.h"

namespace korvel::ruby {
namespace {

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
    Number extreme = (call.*read)(0);
    for (size_t index = 1; call.has(index); ++index) {
        const Number candidate = (call.*read)(index);
        extreme = inOrder(candidate, extreme, replaces) ? candidate : extreme;
    }
    return extreme;
}

template <OpCode replaces>
RubyValue mathExtreme(const BuiltinCall& call) {
    if (std::all_of(call.args.begin(), call.args.end(),
                    [](const RubyValue& value) { return value.isInteger(); })) {
        return extremeOf<replaces>(call, &BuiltinCall::integer);
    }
    return numericResult(extremeOf<replaces>(call, &BuiltinCall::number));
}

template <double (*function)(double)>
RubyValue mathFunction(const BuiltinCall& call) {
    return function(call.number(0));
}

double toRadians(double degrees) {
    return kv::roundedProduct(degrees, kRadiansPerDegree);
}

constexpr BuiltinDefinition kMathBuiltins[] = {
    {"math_floor", 1, 1, mathFloor},
    {"math_ceil", 1, 1, mathCeil},
    {"math_abs", 1, 1, mathAbs},
    {"math_min", 1, kAnyNumber, mathExtreme<OpCode::Lt>},
    {"math_max", 1, kAnyNumber, mathExtreme<OpCode::Gt>},
    {"math_sin", 1, 1, mathFunction<kv::sin>},
    {"math_cos", 1, 1, mathFunction<kv::cos>},
    {"math_rad", 1, 1, mathFunction<toRadians>},
    {"math_log", 1, 1, mathFunction<kv::log>},
    {"math_sqrt", 1, 1, mathFunction<kv::sqrt>},
};

} // namespace

kv::span<const BuiltinDefinition> mathBuiltins() {
    return kMathBuiltins;
}

} // namespace korvel::ruby
