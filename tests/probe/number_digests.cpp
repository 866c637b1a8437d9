/*
 * Condenses the results of each number operation into a single 64-bit digest and writes it beside
 * the operation's name. A table pairs the names with functions that turn one set of operands into
 * 64 bits, either the bits of a double or the hash of a text. writeNumberDigests feeds each
 * function the requested number of generated operands and folds the answers together in order.
 * Comparing the lines of two targets then shows which operation differs, down to the last bit.
 */
#include "tests/probe/number_digests.h"

#include "runtime/numbers/arithmetic.h"
#include "runtime/numbers/number_text.h"
#include "runtime/numbers/snprintf.h"
#include "runtime/numbers/strto.h"
#include "runtime/platform/console.h"
#include "tests/runtime/generated_values.h"

namespace {

using kv::roundToDouble;
using kv::roundToFloat;

// One set of operands serves all operations; each takes the members it needs.
struct Operands {
    double x;
    double y;
    long long n;
};

// The sign of a NaN differs between the targets, and no script can see it.
uint64_t bitsOf(double value) {
    // All NaNs become 1, while the two zeros keep their different bits.
    return kv::isnan(value) ? 1 : std::bit_cast<uint64_t>(value);
}

kv::string printed(const char* format, double value) {
    // The longest text asked for is "%.12f" of the largest double: a sign, 309 digits, a point and
    // 12 decimals, 323 characters and the closing zero.
    char text[400];
    kv::snprintf(text, sizeof text, format, value);
    return text;
}

uint64_t formats(Operands o) {
    return (printed("%.17g", o.x) + printed("%.3e", o.x) + printed("%#g", o.y) + printed("%+.2f", o.y))
        .hash();
}

// Each step is rounded to float before the next, so that precision beyond float cannot carry over.
// The factor 3 makes the sum change if the two results trade places.
uint64_t floatArithmetic(Operands o) {
    const double a = roundToFloat(o.x);
    const double b = roundToFloat(o.y);
    return bitsOf(roundToFloat(roundToFloat(a * b) + a)) + 3 * bitsOf(roundToFloat(a / b));
}

// The lambdas capture nothing, so they convert to plain function pointers. The constant in the
// tiny cases is about 1.33 times the smallest normal double: multiplied by 0.5 it becomes
// subnormal, where fewer bits are left to round to. Where `o.n % 2` picks a format, a negative odd
// number gives -1, which still counts as true.
constexpr struct {
    const char* name;
    uint64_t (*result)(Operands);
} kOperations[] = {
    {"sum", [](Operands o) { return bitsOf(roundToDouble(roundToDouble(o.x + o.y) - o.y)); }},
    {"product", [](Operands o) { return bitsOf(kv::roundedProduct(o.x, o.y)); }},
    {"quotient", [](Operands o) { return bitsOf(kv::roundedQuotient(o.x, o.y)); }},
    {"tiny product", [](Operands o) { return bitsOf(kv::roundedProduct(o.x, 0x1.55555555555abp-1022)); }},
    {"tiny quotient", [](Operands o) { return bitsOf(kv::roundedQuotient(0x1.55555555555abp-1022, o.x)); }},
    {"mixed sum", [](Operands o) { return bitsOf(roundToDouble(roundToDouble(o.n) + o.x)); }},
    {"integer as float", [](Operands o) { return bitsOf(roundToFloat(o.n)); }},
    {"float arithmetic", floatArithmetic},
    {"truncation",
     [](Operands o) -> uint64_t { return kv::truncateTo<long long>(o.x) ^ kv::truncateTo<int>(o.y); }},
    {"normalisation", [](Operands o) -> uint64_t { return kv::normalisedInteger(o.x).value_or(o.n); }},
    {"floor", [](Operands o) { return bitsOf(kv::floor(o.x)); }},
    {"ceil", [](Operands o) { return bitsOf(kv::ceil(o.x)); }},
    {"round", [](Operands o) { return bitsOf(kv::round(o.x)); }},
    {"sqrt", [](Operands o) { return bitsOf(kv::sqrt(o.x)); }},
    {"fmod", [](Operands o) { return bitsOf(kv::fmod(o.x, o.y)); }},
    {"sin", [](Operands o) { return bitsOf(kv::sin(o.x)); }},
    {"cos", [](Operands o) { return bitsOf(kv::cos(o.x)); }},
    {"log", [](Operands o) { return bitsOf(kv::log(o.x)); }},
    {"pow", [](Operands o) { return bitsOf(kv::pow(o.x, o.y)); }},
    {"integer text", [](Operands o) -> uint64_t { return kv::to_string(o.n).hash(); }},
    {"double text", [](Operands o) -> uint64_t { return kv::to_string(o.x).hash(); }},
    {"tied text",
     [](Operands o) -> uint64_t { return kv::to_string(roundToDouble(o.n % 9'999'999 / 1e7)).hash(); }},
    {"snprintf", formats},
    {"strtod",
     [](Operands o) { return bitsOf(kv::strtod(printed(o.n % 2 ? "%.20e" : "%g", o.x).c_str(), nullptr)); }},
    {"strtof", [](Operands o) { return bitsOf(kv::strtof(printed("%.9e", o.x).c_str(), nullptr)); }},
    {"stod", [](Operands o) { return bitsOf(kv::stod(printed(o.n % 2 ? "%.12f" : "%e", o.x)).value_or(0)); }},
    {"strtol", [](Operands o) -> uint64_t { return kv::strtol(kv::to_string(o.n).c_str(), nullptr, 0); }},
};

} // namespace

void writeNumberDigests(int rounds) {
    for (const auto& operation : kOperations) {
        // A new generator for each operation keeps its digest independent of its place in the
        // table.
        GeneratedValues values;
        uint64_t digest = 0;
        for (int round = 0; round < rounds; ++round) {
            // The elements of a braced list are evaluated from left to right, so x, y and n are
            // drawn in the same order by any compiler. Plain function arguments would not promise
            // that.
            const uint64_t result =
                operation.result({values.anyDouble(), values.anyDouble(), values.integer()});
            // The rotation makes the order of results matter. The multiplier is odd, so the step
            // can be undone modulo 2^64, and a single differing result cannot vanish in later
            // rounds.
            digest = (std::rotl(digest, 29) ^ result) * 0x9E3779B97F4A7C15;
        }
        writeLine(kv::concat({operation.name, " ", kv::to_string(digest)}));
    }
}
