// The korvelnoxa program: the common prompt loop over one interpreter, which here can also run files.
#include "runtime/shell/shell.h"

#include "korvelnoxa/library/arguments.h"
#include "korvelnoxa/runtime/interpreter.h"
#include "runtime/platform/file.h"
#include "runtime/platform/memory.h"

namespace korvel::ruby {
namespace {

void showBanner() {
    writeLine("KorvelNoxa Desktop For KorvelBoot");
    writeLine("type Ruby code at the KorvelBoot prompt and press Enter");
    writeLine("type exit or press Esc on an empty prompt to leave");
    writeLine("autoruns index.rb if it is present");
    writeLine("use dofile(\"name.rb\") to run files from disk");
    writeLine("");
}

void showHelp() {
    writeLine("Embedded Version:: KorvelNoxa 0.1");
    writeLine("");
}

void reportResult(const RubyResult& result, const char* label) {
    kv::reportResult(result, label, "KorvelNoxa execution failed");
}

const kv::string& requirePath(const char* name, const Arguments& args) {
    if (args.size() != 1) {
        failExpecting(name, "one path");
    }
    return args[0].asString();
}

RubyValue dofile(RubyVM& vm, const Arguments& args) {
    return valueOrThrow(vm.runScriptFile(requirePath("dofile", args)));
}

kv::string readEntireFile(const kv::string& path) {
    void* data = nullptr;
    uint32_t size = 0;
    if (path.contains('\0') || !kvfs_read_entire_file(path.c_str(), &data, &size)) {
        fail(kUnableToOpenScript + path);
    }
    const kv::ScopeExit release([data] { kv::free(data); });
    return {static_cast<const char*>(data), size};
}

// Runs the file, just as `dofile` does.
RubyValue loadfile(RubyVM& vm, const Arguments& args) {
    const kv::string& path = requirePath("loadfile", args);
    return valueOrThrow(vm.runScriptString(readEntireFile(path), path));
}

void bindKorvelBootHelpers(RubyVM& vm) {
    vm.bindFunction("dofile", dofile);
    vm.bindFunction("loadfile", loadfile);
}

class Session final : public kv::ShellSession {
public:
    Session() { bindKorvelBootHelpers(vm); }

    void autorun(const char* path) override {
        const RubyResult result = vm.runScriptFile(path);
        if (result.ok) {
            kv::announceAutorun(path);
        }
        reportResult(result, kv::kAutorunFailed);
    }

    bool runLine(kv::string_view line) override {
        reportResult(vm.runScriptString(kv::string(line), "<stdin>"), nullptr);
        return true;
    }

private:
    RubyVM vm;
};

constexpr kv::ShellProfile kProfile = {
    .programName = "korvelnoxa",
    .prompt = "korvelnoxa> ",
    .autorunPath = "index.rb",
    .showBanner = showBanner,
    .showHelp = showHelp,
    .openSession = []() -> kv::unique_ptr<kv::ShellSession> { return kv::make_unique<Session>(); },
};

} // namespace
} // namespace korvel::ruby

extern "C" int korvelboot_noxa_entry() {
    return kv::runShell(korvel::ruby::kProfile);
}

extern "C" int noxa_entry() {
    return korvelboot_noxa_entry();
}
