// The global functions.
#include "korvellua/library/library.h"
#include "korvellua/runtime/calls.h"
#include "korvellua/runtime/iterator.h"
#include "korvellua/runtime/number_reading.h"
#include "runtime/support/guards.h"

namespace korvel::lua {
namespace {

SingleResultBody baseToString, baseToNumber, baseType, basePairs, baseIpairs;
LibraryBody baseAssert, baseError, basePcall;

constexpr LibraryFunction kBaseFunctions[] = {
    {"tostring", 1, 1, baseToString}, {"tonumber", 1, 2, baseToNumber},
    {"type", 1, 1, baseType},         {"assert", 1, kUnbounded, baseAssert},
    {"error", 0, 2, baseError},       {"pcall", 1, kUnbounded, basePcall},
    {"pairs", 1, 1, basePairs},       {"ipairs", 1, 1, baseIpairs},
};

Value baseToString(const Call& call) {
    return {call[0].toString()};
}

Value baseToNumber(const Call& call) {
    if (!call[0].isString()) {
        return call[0].isNumber() ? call[0] : Value();
    }
    const kv::string& text = call[0].string();
    const long long base = call.integerOr(1, kDecimal);
    if (const auto integer = readWholeInteger(text, base)) {
        return {*integer};
    }
    const auto real = base == kDecimal ? readWholeFloat(text) : std::nullopt;
    return real ? Value(numericResult(*real)) : Value();
}

Value baseType(const Call& call) {
    return {kv::string(describeValueType(call[0]))};
}

MultiValue baseAssert(const Call& call) {
    if (!call[0].isTruthy()) {
        failRuntime(call.line, call.has(1) ? call[1].toString() : "assertion failed!");
    }
    MultiValue results;
    results.pushCopies(call.arguments);
    return results;
}

MultiValue baseError(const Call& call) {
    failRuntime(call.line, call.has(0) ? call[0].toString() : "error");
}

MultiValue basePcall(const Call& call) {
    const kv::ScopedValue protection(gLuaProtectedDepth, gLuaProtectedDepth + 1);
    try {
        MultiValue results(false);
        const bool succeeded =
            tryCallValue(call.interpreter, call[0], call.arguments.subspan(1), call.line, results);
        results[0] = succeeded;
        return results;
    } catch (const ProtectedRuntimeError& error) {
        return {false, error.message};
    } catch (const kv::exception& error) {
        return {false, error.what()};
    }
}

Value basePairs(const Call& call) {
    return {IteratorState::makePairs(call.requireTable(0))};
}

Value baseIpairs(const Call& call) {
    return {IteratorState::makeIpairs(call.requireTable(0))};
}

} // namespace

Library baseLibrary() {
    return kBaseFunctions;
}

LuaValue print(LuaVM&, const kv::vector<LuaValue>& arguments) {
    const char* separator = "";
    for (const LuaValue& argument : arguments) {
        writeKorvelBootText(std::exchange(separator, "\t"));
        writeKorvelBootText(argument.toString());
    }
    writeKorvelBootText("\n");
    return {};
}

} // namespace korvel::lua
