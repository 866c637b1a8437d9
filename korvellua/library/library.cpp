#include "korvellua/library/library.h"

namespace korvel::lua {

void Call::failArgumentCount(size_t min, size_t max) const {
    kv::ostringstream expected;
    if (min == max) {
        expected << min << (min == 1 ? " argument" : " arguments");
    } else if (max == kUnbounded) {
        expected << "at least " << min << " arguments";
    } else {
        expected << "between " << min << " and " << max << " arguments";
    }
    failRuntime(line, name, " expects ", expected.str());
}

NativeObject& Call::requireUserData(size_t index, NativeObject::Kind kind) const {
    const auto& object = require<&Value::isUserData>(index, " expects userdata").get<NativeObjectPtr>();
    if (!object || object->kind != kind) {
        failRuntime(line, name, " received the wrong userdata type");
    }
    return *object;
}

void appendTextOf(kv::TextBuilder& result, const Value& value) {
    if (value.isString()) {
        result.append(value.string());
    } else if (value.isInteger()) {
        result.append(kv::DecimalText(value.integer()).view());
    } else {
        result.append(value.toString());
    }
}

kv::string_view LibraryFunction::field() const {
    const kv::string_view whole = name;
    const size_t separator = std::min(whole.find('.'), whole.find(':'));
    return separator == kv::string_view::npos ? whole : whole.substr(separator + 1);
}

FunctionPtr LibraryFunction::makeFunction(const kv::string& valueName) const {
    return makeNativeFunction(valueName, LibraryCallable{this});
}

MultiValue LibraryCallable::operator()(LuaVM& vm, ValueSpan arguments, unsigned line) const {
    return callLibraryFunction(*function, LuaVM::Impl::of(vm), arguments, line);
}

MultiValue callLibraryFunction(const LibraryFunction& function, LuaVM::Impl& interpreter, ValueSpan arguments,
                               uint32_t line) {
    const Call call{interpreter, function.name, arguments, line};
    call.requireArgumentCount(function.minArguments, function.maxArguments);
    return function.body ? function.body(call) : MultiValue(function.singleBody(call));
}

} // namespace korvel::lua
