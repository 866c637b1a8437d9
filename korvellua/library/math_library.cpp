// The `math` table. Integers are used exactly as long as no float is among them.
#include "korvellua/library/library.h"
#include "korvellua/runtime/operators.h"

namespace korvel::lua {
namespace {

SingleResultBody mathMin, mathMax, mathFloor;

constexpr LibraryFunction kMathFunctions[] = {
    {"math.min", 1, kUnbounded, mathMin},
    {"math.max", 1, kUnbounded, mathMax},
    {"math.floor", 1, 1, mathFloor},
};

// The first argument that no later one beats, with each of them taken by `read`.
template <TokenKind kBeats, typename Read>
auto bestOf(const Call& call, Read read) {
    auto best = read(0);
    for (size_t index = 1; index < call.count(); ++index) {
        if (const auto candidate = read(index); satisfies(candidate, best, kBeats)) {
            best = candidate;
        }
    }
    return best;
}

template <TokenKind kBeats>
Value extreme(const Call& call) {
    const auto isInteger = [](const Value& argument) { return argument.isInteger(); };
    if (std::all_of(call.arguments.begin(), call.arguments.end(), isInteger)) {
        return bestOf<kBeats>(call, [&](size_t index) { return call[index].integer(); });
    }
    return numericResult(bestOf<kBeats>(call, [&](size_t index) { return call.requireNumber(index); }));
}

Value mathMin(const Call& call) {
    return extreme<TokenKind::Less>(call);
}

Value mathMax(const Call& call) {
    return extreme<TokenKind::Greater>(call);
}

Value mathFloor(const Call& call) {
    return call[0].isInteger() ? call[0] : Value(numericResult(kv::floor(call.requireNumber(0))));
}

} // namespace

Library mathLibrary() {
    return kMathFunctions;
}

} // namespace korvel::lua
