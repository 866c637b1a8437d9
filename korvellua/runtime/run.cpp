// One run: a chunk is parsed and executed, and whichever way it ends becomes a LuaResult.
#include "korvellua/runtime/bridge.h"
#include "korvellua/runtime/planner.h"
#include "korvellua/runtime/statements.h"

namespace korvel::lua {
namespace {

LuaResult failureWith(const kv::string& text) {
    LuaResult result;
    result.error = text;
    return result;
}

LuaResult failureAt(const kv::string& chunkName, uint32_t line, kv::string_view message) {
    return failureWith(kv::concat({chunkName, ":", kv::DecimalText(line).view(), ": ", message}));
}

Value packed(const MultiValue& values) {
    auto table = kv::make_shared<Table>();
    for (uint32_t i = 0; i < values.size(); ++i) {
        tableSetByKey(*table, i + 1LL, Value(values[i]));
    }
    return table;
}

} // namespace

LuaResult LuaVM::Impl::run(const kv::string& source, const kv::string& chunkName) {
    // A native function may start a run of its own, and an exit ends only that one.
    const kv::ScopedValue noExitYet(exitCode, std::nullopt);
    try {
        const auto deeper = enterCall(1);
        const ParsedChunk chunk = parseScript(source, chunkName);
        planChunk(chunk.statements, chunkName);
        return makeSuccess(executeChunk(chunk));
    } catch (const ExitSignal& exit) {
        exitCode = exit.code;
        return makeSuccess(Value(static_cast<long long>(exit.code)));
    } catch (const BreakSignal& stray) {
        return failureAt(chunkName, stray.line, "break used outside a loop");
    } catch (const ProtectedRuntimeError& error) {
        return makeFailure(error, chunkName);
    } catch (const RuntimeError& error) {
        return makeFailure(error, chunkName);
    } catch (const kv::exception& error) {
        return makeFailure(error);
    }
}

MultiValue LuaVM::Impl::executeChunk(const ParsedChunk& chunk) {
    const SharedScope topLevel(*this, nullptr);
    topLevel->slots.resize(chunk.slotCount);
    MultiValue results;
    endFlow(executeStatements(chunk.statements, topLevel.get(), results), *this, results);
    return results;
}

LuaResult LuaVM::Impl::makeSuccess(const MultiValue& values) const {
    LuaResult result;
    result.ok = true;
    if (!values.empty()) {
        result.value = valueToPublic(values.size() == 1 ? values[0] : packed(values));
    }
    result.exitRequested = exitCode.has_value();
    result.exitCode = exitCode.value_or(0);
    return result;
}

LuaResult LuaVM::Impl::makeFailure(const kv::exception& error) {
    return failureWith(error.what());
}

LuaResult LuaVM::Impl::makeFailure(const RuntimeError& error, const kv::string& chunkName) {
    return error.hasLine ? failureAt(chunkName, error.line, error.message()) : failureWith(error.message());
}

LuaResult LuaVM::Impl::makeFailure(const ProtectedRuntimeError& error, const kv::string& chunkName) {
    return error.hasLine ? failureAt(chunkName, error.line, error.message) : failureWith(error.message);
}

} // namespace korvel::lua
