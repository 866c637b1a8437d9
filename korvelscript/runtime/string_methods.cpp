// A string's methods, as in `s['upper']()`. They are whatever the variable `string` holds at that moment.

#include "korvelscript/korvelscript.h"
#include "korvelscript/runtime/argument_list.h"

Table* KorvelScript::stringMethods() const {
    const Variable* library = scopes.findAssignable(stringLibrary);
    return library != nullptr && library->isTable() ? &library->asTable() : nullptr;
}

const Variable* KorvelScript::findStringMethod(const kv::string& name) const {
    const Table* methods = stringMethods();
    const Variable* method = methods != nullptr ? methods->lookup(name) : nullptr;
    return method != nullptr && method->isFunction() ? method : nullptr;
}

Variable KorvelScript::bindStringMethod(const Variable& receiver, const kv::string& name) {
    const Variable* method = findStringMethod(name);
    if (method == nullptr) {
        return {};
    }
    const auto callable = kv::make_shared<ScriptCallable>();
    callable->nativeFunction = [this, method = *method, receiver](const kv::vector<Variable>& args) {
        return invokeStringMethod(method, receiver, args);
    };
    return Variable(callable);
}

// The receiver is a text, which equals only a text.
bool KorvelScript::repeatsReceiver(const Variable& receiver, Arguments args) {
    return !args.empty() && args[0].isString() && args[0].asString() == receiver.asString();
}

// The caller may pass the string again as a first argument.
Variable KorvelScript::invokeStringMethod(const Variable& method, const Variable& receiver, Arguments args) {
    ArgumentList all;
    all.append([&] { return receiver; });
    for (const Variable& argument : args.subspan(repeatsReceiver(receiver, args) ? 1 : 0)) {
        all.append([&] { return argument; });
    }
    return invokeCallableFast(method, all.data(), all.size());
}
