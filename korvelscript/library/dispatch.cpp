#include "korvelscript/library/dispatch.h"

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/string_bytes.h"

#include <array>

namespace {

struct NumberedBuiltin {
    kv::string_view name;
    BuiltinBody body;
};

// Indexed by BuiltinId.
constexpr NumberedBuiltin kNumberedBuiltins[] = {
    {"", nullptr},
    {"assert", &KorvelScript::assertFunction},
    {"getTimeMs", &KorvelScript::getTimeMsFunction},
    {"toString", &KorvelScript::toStringFunction},
    {"toNumber", &KorvelScript::toNumberFunction},
    {"error", &KorvelScript::errorFunction},
    {"pcall", &KorvelScript::pcallFunction},
    {"load", &KorvelScript::loadScriptChunk},
    {"pairs", &KorvelScript::pairsFunction},
    {"ipairs", &KorvelScript::ipairsFunction},
    {"next", &KorvelScript::nextFunction},
    {"select", &KorvelScript::selectFunction},
    {"collectGarbage", nullptr}, // a script could not tell that it had done anything
    {"len", &KorvelScript::lenFunction},
    {"string.len", &KorvelScript::stringLenFunctionFast},
    {"string.upper", &KorvelScript::upperFunction},
    {"string.sub", &KorvelScript::subFunction},
    {"string.find", &KorvelScript::findFunction},
    {"string.match", &KorvelScript::matchFunction},
    {"string.gmatch", &KorvelScript::gmatchFunction},
    {"string.byte", &KorvelScript::byteFunction},
    {"string.format", &KorvelScript::formatFunction},
    {"string.gsub", &KorvelScript::gsubFunction},
    {"table.insert", &KorvelScript::insertFunction},
    {"table.remove", &KorvelScript::removeFunction},
    {"table.concat", &KorvelScript::concatFunction},
    {"table.sort", &KorvelScript::sortFunction},
    {"math.floor", &KorvelScript::floorFunction},
    {"math.ceil", &KorvelScript::ceilFunction},
    {"math.abs", &KorvelScript::absFunction},
    {"math.min", &KorvelScript::minFunction},
    {"math.max", &KorvelScript::maxFunction},
    {"math.sin", &KorvelScript::sinFunction},
    {"math.cos", &KorvelScript::cosFunction},
    {"math.rad", &KorvelScript::radFunction},
    {"math.log", &KorvelScript::logFunction},
    {"math.sqrt", &KorvelScript::sqrtFunction},
    {"utf8.len", &KorvelScript::utf8LenFunction},
};
static_assert(std::size(kNumberedBuiltins) == static_cast<size_t>(BuiltinId::Utf8Len) + 1);

bool givesScalar(BuiltinId id, const Variable* args, size_t argc) {
    switch (id) {
    case BuiltinId::GetTimeMs:
    case BuiltinId::ToNumber:
    case BuiltinId::Len:
    case BuiltinId::StringLen:
    case BuiltinId::Utf8Len:
        return true;
    case BuiltinId::StringByte:
        return stringByteRangeReturnsScalar(args, argc);
    default:
        return id >= BuiltinId::MathFloor && id <= BuiltinId::MathSqrt;
    }
}

} // namespace

BuiltinId builtinIdFromName(kv::string_view name) {
    for (size_t number = 0; number < std::size(kNumberedBuiltins); ++number) {
        if (kNumberedBuiltins[number].name == name) {
            return static_cast<BuiltinId>(number);
        }
    }
    return BuiltinId::None;
}

BuiltinBody builtinBodyOf(BuiltinId id) {
    const auto number = static_cast<size_t>(id);
    return number < std::size(kNumberedBuiltins) ? kNumberedBuiltins[number].body : nullptr;
}

Variable KorvelScript::dispatchBuiltinFast(BuiltinId id, const Variable* args, size_t argc) {
    const BuiltinBody body = builtinBodyOf(id);
    return body != nullptr ? (this->*body)({args, argc}) : Variable();
}

bool KorvelScript::tryEvaluateNativeBuiltinScalar(BuiltinId id, const Variable* args, size_t argc,
                                                  FastScalarValue& out) {
    return givesScalar(id, args, argc) && tryFastScalarFromVariable(dispatchBuiltinFast(id, args, argc), out);
}
