// The public interpreter, which hands everything on to its implementation. What it does with bytecode is in
// frontend/bytecode_file.cpp.
#include "korvellua/runtime/bridge.h"
#include "korvellua/runtime/interpreter.h"
#include "runtime/platform/console.h"
#include "runtime/platform/program_files.h"

namespace korvel::lua {

LuaVM::LuaVM() : impl(kv::make_unique<Impl>(*this)) {}

LuaVM::LuaVM(LuaVM&& other) noexcept : impl(std::move(other.impl)) {
    claimImpl();
}

LuaVM& LuaVM::operator=(LuaVM&& other) noexcept {
    impl = std::move(other.impl);
    claimImpl();
    return *this;
}

LuaVM::~LuaVM() = default;

void LuaVM::claimImpl() {
    if (impl) {
        impl->owner = this;
    }
}

void LuaVM::bindFunction(const kv::string& name, NativeFunction function) {
    impl->bindFunction(name, std::move(function));
}

void LuaVM::setGlobal(const kv::string& name, const LuaValue& value) {
    impl->setGlobalValue(name, publicToValue(value));
}

bool LuaVM::getGlobal(const kv::string& name, LuaValue& out) const {
    const Value& value = impl->getGlobalValue(name);
    if (value.isNil()) {
        return false;
    }
    out = valueToPublic(value);
    return true;
}

LuaResult LuaVM::runScriptString(const kv::string& source, const kv::string& chunkName) {
    return impl->run(source, chunkName);
}

LuaResult LuaVM::runScriptFile(const kv::string& path) {
    const std::optional<kv::string> source = kv::readWholeFile(path);
    if (!source) {
        return Impl::makeFailure(kv::runtime_error("unable to open script file: " + path));
    }
    return runScriptString(*source, path);
}

kv::string LuaVM::valueToString(const LuaValue& value) {
    return value.toString();
}

void bindCppFunctionToLuaVM(LuaVM& vm, const kv::string& name, NativeFunction function) {
    vm.bindFunction(name, std::move(function));
}

LuaResult runLuaScriptString(LuaVM& vm, const kv::string& source, const kv::string& chunkName) {
    return vm.runScriptString(source, chunkName);
}

LuaResult runLuaScriptFile(LuaVM& vm, const kv::string& path) {
    return vm.runScriptFile(path);
}

LuaResult runLuaBytecode(LuaVM& vm, const LuaBytecode& bytecode) {
    return vm.runBytecode(bytecode);
}

LuaResult runLuaScriptFromBytecodeFile(LuaVM& vm, const kv::string& path) {
    return vm.runBytecodeFile(path);
}

LuaResult runLuaBytecodeFile(LuaVM& vm, const kv::string& path) {
    return vm.runBytecodeFile(path);
}

void writeKorvelBootText(const kv::string& text) {
    kv_lua_write(text.data(), text.size());
}

void writeKorvelBootText(const char* text) {
    writeText(text);
}

} // namespace korvel::lua
