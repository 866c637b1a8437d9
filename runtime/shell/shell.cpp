/*
 * Runs the prompt loop: each line is tried against the shell's own commands first and goes to the
 * language session otherwise, until an exit word, a false from the session or a failed read. The
 * session belongs to `runSession`, so an exception destroys it before `runShell` prints the error.
 */
#include "runtime/shell/shell.h"

#include "runtime/support/exception.h"
#include "runtime/support/stack_guard.h"

namespace kv {

namespace {

constexpr uint32_t kLineBufferSize = 4096;
constexpr uint8_t kPromptFlag = 1;
constexpr int kExitStatus = 1;

// The whole line must match, so "exit" with a trailing space goes to the session.
bool isExitWord(string_view line) {
    return line == "exit" || line == "quit" || line == ".exit";
}

bool isHelpCommand(string_view line) {
    return line == ":help" || line == "help()";
}

void runSession(const ShellProfile& profile) {
    const unique_ptr<ShellSession> session = profile.openSession();
    if (KvHostFileInfo info{}; kv_lua_app_stat_file(profile.autorunPath, &info)) {
        session->autorun(profile.autorunPath);
    }
    char buffer[kLineBufferSize] = {};
    while (kv_lua_readline(buffer, kLineBufferSize, profile.prompt, kPromptFlag)) {
        const string_view line(buffer);
        if (isHelpCommand(line)) {
            profile.showHelp();
        } else if (isExitWord(line) || (!line.empty() && !session->runLine(line))) {
            return;
        }
    }
}

} // namespace

int runShell(const ShellProfile& profile) {
    stackExhausted(); // measures the stack from here
    profile.showBanner();
    profile.showHelp();
    try {
        runSession(profile);
    } catch (const exception& error) {
        writeLabel(profile.programName);
        writeLine(error.what());
    } catch (...) {
        writeLabel(profile.programName);
        writeLine("unknown failure");
    }
    kv_lua_flush_output();
    return kExitStatus;
}

void announceAutorun(const char* path) {
    writeLabel("autorun");
    writeLine(path);
}

void writeLabel(const char* label) {
    if (!string_view(label).empty()) {
        writeText(label);
        writeText(": ");
    }
}

} // namespace kv
