#include "korvellua/runtime/interpreter.h"

#include "korvellua/runtime/bridge.h"

namespace korvel::lua {
namespace {

// An embedder's function, which works on public values, as a native function of the interpreter.
struct BoundFunction {
    NativeFunction function;
    kv::string errorPrefix;

    MultiValue operator()(LuaVM& vm, ValueSpan arguments, unsigned line) const {
        kv::vector<LuaValue> publicArguments;
        for (const Value& argument : arguments) {
            publicArguments.push_back(valueToPublic(argument));
        }
        const auto call = [&] { return publicToValue(function(vm, publicArguments)); };
        return blamingLine(line, call, errorPrefix);
    }
};

} // namespace

LuaVM::Impl::Impl(LuaVM& owner) : owner(&owner) {
    bindDefaults();
    stringLibrarySlot = resolveGlobalSlot("string");
    errorFunction = getGlobalValue("error");
    pairsFunction = getGlobalValue("pairs");
    ipairsFunction = getGlobalValue("ipairs");
}

LuaVM::Impl::~Impl() {
    globalValues.clear();
    for (const auto& watched : openFiles) {
        if (const auto file = watched.lock()) {
            file->close();
        }
    }
}

uint32_t LuaVM::Impl::resolveGlobalSlot(const kv::string& name) {
    const auto [entry, isNew] = globalSlots.try_emplace(name, static_cast<uint32_t>(globalValues.size()));
    if (isNew) {
        globalValues.emplace_back();
    }
    return entry->second;
}

// A function that another interpreter compiled may name a slot that this one has never made.
Value& LuaVM::Impl::globalValue(uint32_t slot) {
    if (slot >= globalValues.size()) [[unlikely]] {
        globalValues.resize(slot + size_t{1});
    }
    return globalValues[slot];
}

void LuaVM::Impl::setGlobalValue(const kv::string& name, Value value) {
    setGlobalValue(resolveGlobalSlot(name), std::move(value));
}

FunctionPtr makeNativeFunction(const kv::string& name, NativeCallable native) {
    auto handle = kv::make_shared<LuaFunctionHandle>();
    handle->name = name;
    handle->native = std::move(native);
    return handle;
}

void LuaVM::Impl::bindNativeGlobal(const kv::string& name, NativeCallable native) {
    setGlobalValue(name, makeNativeFunction(name, std::move(native)));
}

void LuaVM::Impl::bindFunction(const kv::string& name, NativeFunction function) {
    bindNativeGlobal(name, BoundFunction{std::move(function), name + ": "});
}

void LuaVM::Impl::watchFile(const kv::shared_ptr<kv::fstream>& file) {
    if (openFiles.size() == openFiles.capacity()) {
        const auto isGone = [](const auto& watched) { return watched.expired(); };
        openFiles.erase(std::remove_if(openFiles.begin(), openFiles.end(), isGone), openFiles.end());
        openFiles.reserve(2 * openFiles.size());
    }
    openFiles.push_back(file);
}

} // namespace korvel::lua
