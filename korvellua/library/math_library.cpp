// The `math` table. Integers are used exactly as long as no float is among them.
#include "korvellua/library/library.h"
#include "korvellua/runtime/operators.h"

namespace korvel::lua {
namespace {

LibraryBody mathMin, mathMax, mathFloor;

constexpr LibraryFunction kMathFunctions[] = {
    {"math.min", 1, kUnbounded, mathMin},
    {"math.max", 1, kUnbounded, mathMax},
    {"math.floor", 1, 1, mathFloor},
};

// The first argument that no later one beats.
Value extreme(const Call& call, TokenKind beats) {
    const auto isInteger = [](const Value& argument) { return argument.isInteger(); };
    if (std::all_of(call.arguments.begin(), call.arguments.end(), isInteger)) {
        long long best = call[0].integer();
        for (const Value& argument : call.arguments) {
            best = satisfies(argument.integer(), best, beats) ? argument.integer() : best;
        }
        return best;
    }
    double best = call.requireNumber(0).asFloat();
    for (size_t index = 1; index < call.count(); ++index) {
        const double candidate = call.requireNumber(index).asFloat();
        best = satisfies(candidate, best, beats) ? candidate : best;
    }
    return numericResult(best);
}

MultiValue mathMin(const Call& call) {
    return extreme(call, TokenKind::Less);
}

MultiValue mathMax(const Call& call) {
    return extreme(call, TokenKind::Greater);
}

MultiValue mathFloor(const Call& call) {
    const Value& number = call.requireNumber(0);
    return number.isInteger() ? number : Value(numericResult(kv::floor(number.asFloat())));
}

} // namespace

Library mathLibrary() {
    return kMathFunctions;
}

} // namespace korvel::lua
