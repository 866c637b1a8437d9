#include "korvelnoxa/runtime/interpreter.h"

namespace korvel::ruby {

uint32_t RubyVM::Impl::ensureGlobalSlot(const kv::string& name) {
    const auto [entry, isNew] = globalSlots.try_emplace(name, static_cast<uint32_t>(globalValues.size()));
    if (isNew) {
        globalValues.emplace_back();
        globalDefined.push_back(false);
    }
    return entry->second;
}

void RubyVM::Impl::setGlobalSlotValue(uint32_t slot, RubyValue value) {
    if (slot >= globalValues.size()) {
        globalValues.resize(size_t{slot} + 1);
        globalDefined.resize(size_t{slot} + 1);
    }
    globalValues[slot] = std::move(value);
    globalDefined[slot] = true;
}

uint32_t RubyVM::Impl::resolveGlobalSlot(const kv::string& name) const {
    const uint32_t* slot = globalSlots.lookup(name);
    return slot ? *slot : kNoGlobalSlot;
}

void RubyVM::Impl::setGlobal(const kv::string& name, const RubyValue& value) {
    setGlobalSlotValue(ensureGlobalSlot(name), value);
}

bool RubyVM::Impl::getGlobal(const kv::string& name, RubyValue& out) const {
    const RubyValue* value = getGlobalBySlot(resolveGlobalSlot(name));
    if (value) {
        out = *value;
    }
    return value != nullptr;
}

[[gnu::noinline]] const RubyValue& RubyVM::Impl::requireGlobal(const kv::string& name, uint32_t& cachedSlot,
                                                               const Program& program, uint32_t line) const {
    const uint32_t slot = resolveGlobalSlot(name);
    const RubyValue* value = getGlobalBySlot(slot);
    if (!value) {
        runtimeError(program, line, kv::concat({"undefined variable or function '", name, "'"}));
    }
    cachedSlot = slot;
    return *value;
}

} // namespace korvel::ruby
