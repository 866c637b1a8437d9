#include "korvelnoxa/korvelnoxa.h"

#include "korvelnoxa/runtime/interpreter.h"
#include "runtime/platform/console.h"

namespace korvel::ruby {

kv::string_view RubyValue::functionName(const RubyFunctionHandle* handle) {
    return handle ? handle->name.view() : kv::string_view();
}

RubyVM::RubyVM() : impl(kv::make_unique<Impl>()) {
    impl->owner = this;
}

RubyVM::RubyVM(RubyVM&& other) noexcept {
    *this = std::move(other);
}

RubyVM& RubyVM::operator=(RubyVM&& other) noexcept {
    impl = std::move(other.impl);
    if (impl) {
        impl->owner = this;
    }
    return *this;
}

RubyVM::~RubyVM() = default;

void RubyVM::bindFunction(const kv::string& name, NativeFunction function) {
    impl->bindFunction(name, std::move(function));
}

void RubyVM::setGlobal(const kv::string& name, const RubyValue& value) {
    impl->setGlobal(name, value);
}

bool RubyVM::getGlobal(const kv::string& name, RubyValue& out) const {
    return impl->getGlobal(name, out);
}

RubyResult RubyVM::runScriptString(const kv::string& source, const kv::string& chunkName) {
    return impl->runScriptString(source, chunkName);
}

RubyResult RubyVM::runScriptFile(const kv::string& path) {
    return impl->runScriptFile(path);
}

RubyBytecode RubyVM::compileScript(const kv::string& source, const kv::string& chunkName) {
    return impl->compileScript(source, chunkName);
}

bool RubyVM::writeBytecodeFile(const kv::string& source, const kv::string& outputPath,
                               const kv::string& chunkName, kv::string* error) {
    return impl->writeBytecodeFile(source, outputPath, chunkName, error);
}

RubyResult RubyVM::runBytecode(const RubyBytecode& bytecode) {
    return impl->runBytecode(bytecode);
}

RubyResult RubyVM::runBytecodeFile(const kv::string& path) {
    return impl->runBytecodeFile(path);
}

RubyResult RubyVM::runScriptFromBytecodeFile(const kv::string& path) {
    return impl->runBytecodeFile(path);
}

kv::string RubyVM::valueToString(const RubyValue& value) {
    return value.toString();
}

void bindCppFunctionToRubyVM(RubyVM& vm, const kv::string& name, NativeFunction function) {
    vm.bindFunction(name, std::move(function));
}

RubyResult runRubyScriptString(RubyVM& vm, const kv::string& source, const kv::string& chunkName) {
    return vm.runScriptString(source, chunkName);
}

RubyResult runRubyScriptFile(RubyVM& vm, const kv::string& path) {
    return vm.runScriptFile(path);
}

RubyResult runRubyBytecode(RubyVM& vm, const RubyBytecode& bytecode) {
    return vm.runBytecode(bytecode);
}

RubyResult runRubyScriptFromBytecodeFile(RubyVM& vm, const kv::string& path) {
    return vm.runScriptFromBytecodeFile(path);
}

RubyResult runRubyBytecodeFile(RubyVM& vm, const kv::string& path) {
    return vm.runBytecodeFile(path);
}

void writeKorvelBootText(const kv::string& text) {
    kv_lua_write(text.data(), text.size());
}

void writeKorvelBootText(const char* text) {
    writeText(text);
}

} // namespace korvel::ruby
