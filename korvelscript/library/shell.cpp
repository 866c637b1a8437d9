// The korvelscript program: its texts, and a session that runs each line in one interpreter.

#include "runtime/shell/shell.h"

#include "korvelscript/korvelscript.h"

namespace {

// The texts below go out line by line through writeLine, and an empty string gives a blank line
// that sets the banner off from what follows.
void showBanner() {
    writeLine("KorvelScript Desktop For KorvelBoot");
    writeLine("type KorvelScript code at the KorvelBoot prompt and press Enter");
    writeLine("type exit or press Esc on an empty prompt to leave");
    writeLine("autoruns index.ks if it is present");
    writeLine("use runFile(\"name.ks\") to run files from disk");
    writeLine("");
}

void showHelp() {
    writeLine("Embedded Version:: KorvelScript 0.4");
    writeLine("");
}

void reportError(const kv::exception& error, const char* prefix) {
    kv::writeLabel(prefix);
    writeLine(error.what());
}

// Exceptions from a script are turned into printed text here, so a failing script does not end the
// session.
class Session final : public kv::ShellSession {
public:
    void autorun(const char* path) override {
        try {
            // The script runs before its file is announced, so its own output comes first, and one
            // that throws is reported without the announcement.
            const Variable result = interpreter.runScriptFilePath(path);
            kv::announceAutorun(path);
            if (!result.isNil()) {
                writeLine(result.toString());
            }
        } catch (const kv::exception& error) {
            reportError(error, kv::kAutorunFailed);
        }
    }

    // The answer is true whether the line ran or failed, and the value of the script is not
    // printed, unlike that of an autorun file.
    bool runLine(kv::string_view line) override {
        try {
            interpreter.runScript(kv::string(line));
        } catch (const kv::exception& error) {
            reportError(error, nullptr);
        } catch (...) {
            // Something thrown that is no kv::exception offers no text to rely on, so a fixed line
            // stands in for it.
            writeLine("KorvelScript execution failed");
        }
        return true;
    }

private:
    KorvelScript interpreter;
};

// Building the profile starts no interpreter. One comes into being when openSession is called, as
// a Session holds it by value.
constexpr kv::ShellProfile kProfile = {
    .programName = "korvelscript",
    .prompt = "korvelscript> ",
    .autorunPath = "index.ks",
    .showBanner = showBanner,
    .showHelp = showHelp,
    .openSession = []() -> kv::unique_ptr<kv::ShellSession> { return kv::make_unique<Session>(); },
};

} // namespace

extern "C" int korvelboot_korvelscript_entry() {
    return kv::runShell(kProfile);
}

extern "C" int korvelscript_entry() {
    return korvelboot_korvelscript_entry();
}
