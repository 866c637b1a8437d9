// The globals that belong to no family: printing, conversions, errors and the end of a coroutine.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"
#include "runtime/numbers/number_text.h"
#include "runtime/numbers/strto.h"
#include "runtime/platform/console.h"
#include "runtime/support/guards.h"

namespace {

constexpr int32_t kDecimal = 10;

Variable parseInBase(const kv::string& text, int32_t base) {
    char* end = nullptr;
    kv_errno = kv::kNoError;
    const int32_t number = kv::strtol(text.c_str(), &end, base);
    const bool isWhole = !text.empty() && end == text.end() && kv_errno == kv::kNoError;
    return isWhole ? Variable::makeInt(number) : Variable();
}

// Coarser than the names in error messages.
const char* kindOf(VarType type) {
    switch (type) {
    case VarType::Not:
        return "not";
    case VarType::Int:
    case VarType::Float:
        return "number";
    case VarType::String:
        return "string";
    case VarType::Raw:
    case VarType::Pointer:
        return "userdata";
    case VarType::Bool:
        return "boolean";
    case VarType::Array:
    case VarType::MultiValue:
    case VarType::Table:
        return "table";
    case VarType::Function:
        return "function";
    }
    return "unknown";
}

} // namespace

Variable KorvelScript::printFunction(Arguments args) {
    // A value too large to show must not leave half a line in front of the error report.
    const kv::ScopeExit flush(kv_lua_flush_output);
    for (const Variable& value : args) {
        const kv::string text = value.toString();
        writeText(&value == args.begin() ? "" : " ");
        kv_lua_write(text.data(), text.size());
    }
    kv_lua_writeline();
    return Variable::makeInt(0);
}

Variable KorvelScript::toStringFunction(Arguments args) {
    require(args.size() == 1, "toString function requires exactly 1 argument");
    return Variable(args[0].toString());
}

Variable KorvelScript::toNumberFunction(Arguments args) {
    require(countIsBetween(args, 1, 2), "toNumber(x[, base]) requires 1 or 2 arguments");
    const Variable& value = args[0];
    const int32_t base = intOr(args, 1, kDecimal);
    if (!kv::isBase(base)) {
        return {};
    }
    if (value.isString()) {
        return base == kDecimal ? parseNumber(value.asString()) : parseInBase(value.asString(), base);
    }
    if (value.isBool()) {
        return Variable::makeInt(toInt(value));
    }
    return value.isNumeric() ? value : Variable();
}

Variable KorvelScript::typeOfFunction(Arguments args) {
    require(args.size() == 1, "typeOf(x) requires exactly 1 argument");
    return Variable::makeString(kindOf(args[0].type));
}

Variable KorvelScript::assertFunction(Arguments args) {
    require(!args.empty(), "assert requires at least 1 argument");
    if (isTruthy(args[0])) {
        return args.size() == 1 ? args[0] : Variable::makeMulti(Array(args.begin(), args.end()));
    }
    raiseScriptErrorSoft(args.size() == 1 ? "assertion failed!" : args[1].toString());
    return {};
}

Variable KorvelScript::errorFunction(Arguments args) {
    raiseScriptErrorSoft(args.empty() ? "error" : args[0].toString());
    return {};
}

Variable KorvelScript::pcallFunction(Arguments args) {
    return pcallFunctionFast(args.data(), args.size());
}

// Values are freed as soon as nothing refers to them. Only the caches of dead tables linger.
Variable KorvelScript::collectGarbageFunction(Arguments) {
    pruneDeadTableCacheEntries();
    return {};
}

Variable KorvelScript::killFunction(Arguments args) {
    require(args.empty(), "kill() takes no arguments");
    pendingCoroutine.reset();
    if (inCoroutineTurn) {
        coroutineSwitchRequested = true;
        throw CoroutineTerminated();
    }
    scheduledCoroutine.reset();
    return {};
}
