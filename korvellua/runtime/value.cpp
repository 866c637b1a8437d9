#include "korvellua/runtime/value.h"

#include "runtime/platform/streams.h"

namespace korvel::lua {
namespace {

template <typename Pointer>
kv::string addressText(const Value& value) {
    kv::ostringstream text;
    text << describeValueType(value) << ": " << static_cast<const void*>(value.get<Pointer>().get());
    return text.str();
}

} // namespace

double Value::asFloat() const {
    if (!isNumber()) {
        throw kv::runtime_error("value is not numeric");
    }
    return number().asFloat();
}

kv::string Value::toString() const {
    switch (type()) {
    case Type::Nil:
        return "nil";
    case Type::Integer:
        return kv::to_string(integer());
    case Type::Float:
        return kv::to_string(get<double>());
    case Type::Boolean:
        return get<bool>() ? "true" : "false";
    case Type::String:
        return string();
    case Type::Table:
        return addressText<TablePtr>(*this);
    case Type::Function:
        return kv::concat({"function: ", LuaValue::functionName(get<FunctionPtr>().get())});
    case Type::UserData:
        return addressText<NativeObjectPtr>(*this);
    case Type::Iterator:
        return addressText<IteratorPtr>(*this);
    }
    __builtin_unreachable();
}

kv::string_view describeValueType(const Value& value) {
    static constexpr kv::string_view kNames[] = {
        "nil", "number", "number", "boolean", "string", "table", "function", "userdata", "iterator",
    };
    return kNames[static_cast<size_t>(value.type())];
}

} // namespace korvel::lua
