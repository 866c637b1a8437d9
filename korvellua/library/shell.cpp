// The korvellua program: the shared prompt loop over one interpreter. Each line is a chunk of its own, so its
// globals stay and its locals do not.
#include "runtime/shell/shell.h"

#include "korvellua/korvellua.h"

namespace korvel::lua {
namespace {

void reportResult(const LuaResult& result, const char* label) {
    kv::reportResult(result, label, "KorvelLua execution failed");
}

class Session final : public kv::ShellSession {
public:
    // Not even `os.exit` keeps the prompt from appearing.
    void autorun(const char* path) override {
        const LuaResult result = vm.runScriptFile(path);
        if (result.ok) {
            kv::announceAutorun(path);
        }
        reportResult(result, kv::kAutorunFailed);
    }

    bool runLine(kv::string_view line) override {
        const kv::string source =
            line.starts_with("=") ? kv::concat({"return ", line.substr(1)}) : kv::string(line);
        const LuaResult result = vm.runScriptString(source, "<stdin>");
        reportResult(result, nullptr);
        return !result.exitRequested;
    }

private:
    LuaVM vm;
};

constexpr kv::ShellProfile kProfile = {
    .programName = "korvellua",
    .prompt = "korvellua> ",
    .autorunPath = "index.lua",
    .showBanner = kv_lua_show_banner,
    .showHelp = kv_lua_show_help,
    .openSession = []() -> kv::unique_ptr<kv::ShellSession> { return kv::make_unique<Session>(); },
};

} // namespace
} // namespace korvel::lua

extern "C" int korvelboot_lua_entry() {
    return kv::runShell(korvel::lua::kProfile);
}

extern "C" int lua_entry() {
    return korvelboot_lua_entry();
}
