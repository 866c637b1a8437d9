// Everything that a new interpreter starts with.
#include "korvellua/library/library.h"

namespace korvel::lua {
namespace {

constexpr const char* kVersion = "KorvelLua 0.2";

void bindConsoleStream(Table& table, const kv::string& name) {
    auto stream = kv::make_shared<NativeObject>();
    stream->kind = NativeObject::Kind::ConsoleStream;
    stream->name = name;
    tableSetByKey(table, TableKey::makeString(name), std::move(stream));
}

TablePtr tableOf(Library library) {
    auto table = kv::make_shared<Table>();
    for (const LibraryFunction& function : library) {
        const kv::string name(function.field());
        tableSetByKey(*table, TableKey::makeString(name), function.makeFunction(name));
    }
    return table;
}

} // namespace

void LuaVM::Impl::bindDefaults() {
    setGlobalValue("_VERSION", kVersion);
    bindFunction("print", print);
    for (const LibraryFunction& function : baseLibrary()) {
        setGlobalValue(function.name, function.makeFunction(function.name));
    }
    setGlobalValue("string", tableOf(stringLibrary()));
    setGlobalValue("table", tableOf(tableLibrary()));
    setGlobalValue("math", tableOf(mathLibrary()));

    const TablePtr io = tableOf(ioLibrary());
    bindConsoleStream(*io, "stderr");
    bindConsoleStream(*io, "stdout");
    setGlobalValue("io", io);

    setGlobalValue("os", tableOf(osLibrary()));
}

} // namespace korvel::lua
