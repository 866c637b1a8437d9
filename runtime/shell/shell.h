// The prompt loop of all three programs: banner, autorun, exit words, help commands, and the last line of
// defence against an exception. A language brings its texts and a session that runs what is typed.
#pragma once

#include "runtime/platform/console.h"
#include "runtime/support/exception.h"
#include "runtime/support/pointers.h"

namespace kv {

// One interpreter, alive from the banner until the user leaves. It reports its own results and errors.
class ShellSession {
public:
    virtual ~ShellSession() = default;

    // Called only when the store holds the file, so every failure is one to report.
    virtual void autorun(const char* path) = 0;

    // Runs a line that is neither empty nor a command of the shell. False ends the shell.
    virtual bool runLine(string_view line) = 0;
};

struct ShellProfile {
    const char* programName;
    const char* prompt;
    const char* autorunPath;
    void (*showBanner)();
    void (*showHelp)();
    unique_ptr<ShellSession> (*openSession)();
};

// Returns what the program hands back to the host, which is always 1.
int runShell(const ShellProfile& profile);

inline constexpr const char* kAutorunFailed = "autorun failed";

// Says that the autorun file ran to its end.
void announceAutorun(const char* path);

// Writes "label: " unless the label is null or empty.
void writeLabel(const char* label);

// Prints the outcome of a dialect's run: a value other than nil, or the error behind its label.
template <class Result>
void reportResult(const Result& result, const char* label, const char* unknownError) {
    if (!result.ok) {
        writeLabel(label);
        writeLine(result.error.empty() ? string(unknownError) : result.error);
    } else if (!result.value.isNil()) {
        try {
            writeLine(result.value.toString());
        } catch (const exception& tooLarge) {
            writeLine(tooLarge.what());
        }
    }
}

} // namespace kv
