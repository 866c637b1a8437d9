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

} // namespace

// For a call that comes with its arguments in a vector, as from an embedding program.
RubyValue LibraryBuiltin::operator()(RubyVM& vm, const kv::vector<RubyValue>& args) const {
    return callBuiltin(*definition, vm, args.data(), args.size());
}

// The pointers lie on the stack for as many arguments as the machine passes in place, on the heap beyond.
RubyValue callBuiltin(const BuiltinDefinition& builtin, RubyVM& vm, const RubyValue* args, size_t count) {
    const RubyValue* onStack[kMostArgumentsInPlace];
    kv::vector<const RubyValue*> onHeap;
    const RubyValue** pointers = onStack;
    if (count > kMostArgumentsInPlace) {
        onHeap.resize(count);
        pointers = onHeap.data();
    }
    for (size_t i = 0; i < count; ++i) {
        pointers[i] = &args[i];
    }
    return callBuiltin(builtin, vm, {pointers, count});
}

RubyValue carriedOutByMachine(const BuiltinCall& call) {
    fail(kv::concat({call.name, " can only be called by a script"}));
}

void RubyVM::Impl::bindDefaults() {
    setGlobal("_VERSION", "KorvelNoxa 0.1");
    setGlobal("KORVELNOXA_VERSION", "0.1");
    for (const auto table : {coreBuiltins(), tableBuiltins(), mathBuiltins(), stringBuiltins()}) {
        for (const BuiltinDefinition& builtin : table) {
            bindFunction(builtin.name, LibraryBuiltin{&builtin});
        }
    }
    lenBuiltin = getGlobalBySlot(resolveGlobalSlot("len"))->get<RubyValue::FunctionPtr>();
    insertBuiltin = getGlobalBySlot(resolveGlobalSlot("table_insert"))->get<RubyValue::FunctionPtr>();
    setBuiltin = getGlobalBySlot(resolveGlobalSlot("table_set"))->get<RubyValue::FunctionPtr>();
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
