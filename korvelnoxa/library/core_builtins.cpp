// Output, sizes, conversions, compiling at run time, and maps.
#include "korvelnoxa/frontend/bytecode_file.h"
#include "korvelnoxa/library/builtins.h"
#include "korvelnoxa/runtime/indexing.h"
#include "korvelnoxa/runtime/interpreter.h"
#include "korvelnoxa/runtime/operators.h"
#include "runtime/numbers/number_text.h"
#include "runtime/numbers/strto.h"
#include "runtime/platform/console.h"
#include "runtime/platform/error_number.h"
#include "runtime/support/chrono.h"
#include "runtime/support/sort.h"

namespace korvel::ruby {
namespace {

BuiltinBody puts, print, len, timeMs, toS, toNumber, collectGarbage, load, mapNew, keys;

constexpr BuiltinDefinition kCoreBuiltins[] = {
    {"puts", 0, kAnyNumber, puts},
    {"print", 0, kAnyNumber, print},
    {"len", 1, 1, len},
    {"time_ms", 0, 0, timeMs},
    {"to_s", 1, 1, toS},
    {"to_number", 1, 2, toNumber},
    {"collect_garbage", 0, 0, collectGarbage},
    {"error", 0, 1, carriedOutByMachine},
    {"pcall", 1, kAnyNumber, carriedOutByMachine},
    {"load", 1, 2, load},
    {"map_new", 0, 0, mapNew},
    {"keys", 1, 1, keys},
};

constexpr int kDecimalBase = 10;
constexpr const char* kLoadedChunk = "<load>";

// All the texts are made before any is written, so a value that cannot be shown leaves no half line behind.
RubyValue writeValues(const ArgumentView& values, const char* separator, const char* ending) {
    kv::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        values[i].appendTo(text);
    }
    writeKorvelBootText(text);
    writeKorvelBootText(ending);
    kv_lua_flush_output();
    return nullptr;
}

RubyValue puts(const BuiltinCall& call) {
    return writeValues(call.args, " ", "\n");
}

RubyValue print(const BuiltinCall& call) {
    return writeValues(call.args, "", "");
}

RubyValue len(const BuiltinCall& call) {
    return lengthOf(call.args[0]);
}

RubyValue timeMs(const BuiltinCall&) {
    return static_cast<long long>(kv::chrono::detail::next_clock_tick());
}

RubyValue toS(const BuiltinCall& call) {
    return call.args[0].toString();
}

bool parseIntegerString(const kv::string& text, int base, long long& out) {
    char* end = nullptr;
    kv_errno = 0;
    out = kv::strtoll(text.c_str(), &end, base);
    return !text.empty() && end == text.end() && kv_errno == 0;
}

RubyValue integerOrNil(const kv::string& text, int base) {
    long long number = 0;
    return parseIntegerString(text, base, number) ? RubyValue(number) : RubyValue();
}

RubyValue floatOrNil(const kv::string& text) {
    char* end = nullptr;
    const double number = kv::strtod(text.c_str(), &end);
    return end == text.end() && kv::isfinite(number) ? numericResult(number) : RubyValue();
}

bool looksLikeFloat(const kv::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; });
}

RubyValue toNumber(const BuiltinCall& call) {
    const RubyValue& value = call.args[0];
    if (value.isNumeric()) {
        return value.isInteger() ? value : numericResult(value.asFloat());
    }
    if (!value.isString()) {
        return nullptr;
    }
    const kv::string& text = value.asString();
    if (!call.has(1)) {
        return looksLikeFloat(text) ? floatOrNil(text) : integerOrNil(text, kDecimalBase);
    }
    const long long base = call.integer(1);
    if (!kv::isBase(base)) {
        fail("to_number base must be between 2 and 36");
    }
    return integerOrNil(text, static_cast<int>(base));
}

// Values are reference-counted: there is no collector to run.
RubyValue collectGarbage(const BuiltinCall&) {
    return nullptr;
}

RubyValue load(const BuiltinCall& call) {
    const kv::string& source = call.string(0);
    const kv::string chunkName = call.has(1) ? call.string(1) : kLoadedChunk;
    const auto program =
        kv::make_shared<Program>(deserializeProgram(call.vm.compileScript(source, chunkName)));
    return makeFunctionValue(makeScriptFunction(kLoadedChunk, kMainFunction, program));
}

RubyValue mapNew(const BuiltinCall&) {
    return RubyValue::makeMap();
}

RubyValue::Array positionsOf(const RubyValue::Array& array) {
    RubyValue::Array positions;
    positions.reserve(array.size());
    while (positions.size() < array.size()) {
        positions.emplace_back(static_cast<long long>(positions.size()));
    }
    return positions;
}

bool compareKeyStrings(const RubyValue& a, const RubyValue& b) {
    return a.get<kv::string>() < b.get<kv::string>();
}

RubyValue::Array sortedKeysOf(const RubyValue::Map& map) {
    RubyValue::Array keys;
    keys.reserve(map.size());
    for (const auto& [key, value] : map) {
        keys.emplace_back(key);
    }
    kv::stable_sort(keys.begin(), keys.end(), compareKeyStrings);
    return keys;
}

RubyValue keys(const BuiltinCall& call) {
    const RubyValue& container = call.args[0];
    if (!container.isContainer()) {
        fail("keys expects an array or map");
    }
    return container.isArray() ? positionsOf(container.asArray()) : sortedKeysOf(container.asMap());
}

} // namespace

kv::span<const BuiltinDefinition> coreBuiltins() {
    return kCoreBuiltins;
}

} // namespace korvel::ruby
