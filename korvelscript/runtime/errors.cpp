// The error report, and the soft errors by which `error` and `assert` leave a protected call. A throw is
// slow, so a soft error only sets a flag, which every executor tests on its way back to `pcall`.
#include "korvelscript/korvelscript.h"
#include "runtime/numbers/number_text.h"

namespace {

constexpr kv::string_view kReportPrefix = "KorvelScript error:";

// A caret under the first place where the token occurs, or after the line.
kv::string underline(kv::string_view line, kv::string_view token) {
    const size_t column = token.empty() || token == "EOF" ? kv::string_view::npos : line.find(token);
    if (column == kv::string_view::npos) {
        return kv::string(line.size(), ' ') + '^';
    }
    return kv::concat({kv::string(column, ' '), "^", kv::string(token.size() - 1, '~')});
}

} // namespace

void throwStackOverflow() {
    throwRuntimeError("Stack overflow: calls, blocks or expressions are nested too deeply");
}

void KorvelScript::throwError(const kv::string& message, kv::string_view nearToken) const {
    const kv::string path = currentScriptPath();
    const kv::string_view line = currentLine != nullptr ? currentLine->view() : kv::string_view();
    kv::string report = kv::concat({kReportPrefix, " ", message, "\n  at ", path,
                                    path.empty() ? "line " : ":", kv::to_string(currentLineIndex + 1)});
    if (!nearToken.empty()) {
        report += kv::concat({", near token '", nearToken, "'"});
    }
    report += kv::concat({"\n  ", line, "\n  ", underline(line, nearToken), "\n"});
    report += "  hint: check spelling, operators, parentheses, and quote matching\n";
    throw kv::runtime_error(std::move(report));
}

void KorvelScript::rethrowAsReport(const kv::exception& error, kv::string_view fallbackToken) const {
    if (kv::string_view(error.what()).starts_with(kReportPrefix)) {
        throw;
    }
    throwError(error.what(), currentToken != nullptr ? currentTokenText() : fallbackToken);
}

kv::string_view KorvelScript::currentTokenText() const {
    return currentToken != nullptr ? currentToken->text.view() : kv::string_view();
}

void KorvelScript::stopQuoting(const Statement& statement) {
    for (const kv::string** line : {&currentLine, &interruptedLine}) {
        if (*line == &statement.text) {
            *line = nullptr;
        }
    }
    for (const Token& token : statement.tokens) {
        if (currentToken == &token) {
            currentToken = nullptr;
        }
    }
}

// The first error wins.
void KorvelScript::raiseScriptErrorSoft(kv::string message) {
    if (protectedCallDepths.empty()) {
        throw RaisedScriptError(std::move(message));
    }
    if (!softRaisedErrorPending) {
        softRaisedErrorPending = true;
        softRaisedErrorDepth = protectedCallDepths.back();
        softRaisedErrorMessage = std::move(message);
    }
}

void KorvelScript::clearSoftRaisedError() {
    softRaisedErrorPending = false;
    softRaisedErrorDepth = 0;
    softRaisedErrorMessage = {};
}
