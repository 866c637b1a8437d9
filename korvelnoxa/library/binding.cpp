#include "korvelnoxa/library/builtins.h"
#include "korvelnoxa/runtime/interpreter.h"

namespace korvel::ruby {
namespace {

using Builtin = RubyFunctionHandle::Builtin;

Builtin builtinNamed(const kv::string& name) {
    if (name == "error") {
        return Builtin::Error;
    }
    if (name == "pcall") {
        return Builtin::Pcall;
    }
    return name == "table_set" ? Builtin::TableSet : Builtin::None;
}

NativeFunction asNativeFunction(const BuiltinDefinition& builtin) {
    return [builtin](RubyVM& vm, const Arguments& args) {
        requireArgumentCount(builtin.name, args, builtin.minArguments, builtin.maxArguments);
        return builtin.body({vm, builtin.name, args});
    };
}

} // namespace

RubyValue carriedOutByMachine(const BuiltinCall& call) {
    fail(kv::concat({call.name, " can only be called by a script"}));
}

void RubyVM::Impl::bindDefaults() {
    setGlobal("_VERSION", "KorvelNoxa 0.1");
    setGlobal("KORVELNOXA_VERSION", "0.1");
    for (const auto table : {coreBuiltins(), tableBuiltins(), mathBuiltins(), stringBuiltins()}) {
        for (const BuiltinDefinition& builtin : table) {
            bindFunction(builtin.name, asNativeFunction(builtin));
        }
    }
    lenBuiltin = getGlobalBySlot(resolveGlobalSlot("len"))->get<RubyValue::FunctionPtr>();
    insertBuiltin = getGlobalBySlot(resolveGlobalSlot("table_insert"))->get<RubyValue::FunctionPtr>();
}

void RubyVM::Impl::bindFunction(const kv::string& name, NativeFunction function) {
    const auto handle = kv::make_shared<RubyFunctionHandle>();
    handle->native = true;
    handle->builtin = builtinNamed(name);
    handle->nativeFunction = std::move(function);
    handle->name = name;
    setGlobal(name, makeFunctionValue(handle));
}

} // namespace korvel::ruby
