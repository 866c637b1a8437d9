/*
 * Reads from the line editor when standard input is a terminal and from plain stdin otherwise, a
 * choice made once per process. readLine asks again after each refused line. It stops at the first
 * one that fits the buffer, or returns false at the end of input.
 */
#include "host/linux/console.h"

#include "host/linux/terminal.h"

#include <unistd.h>

namespace host {
namespace {

std::optional<std::string> readPipedLine() {
    std::string line;
    int byte = 0;
    while ((byte = getchar_unlocked()) != EOF && byte != '\n') {
        line += static_cast<char>(byte);
    }
    // A last line without a newline still counts, and an empty line is not the end of input.
    if (byte == EOF && line.empty()) {
        return std::nullopt;
    }
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    return line;
}

std::optional<std::string> nextLine(const char* prompt, bool keepInHistory) {
    static const bool interactive = isatty(STDIN_FILENO);
    if (!interactive) {
        return readPipedLine();
    }
    // With stdout redirected, the prompt goes to stderr and stays out of the output.
    return readFromTerminal(isatty(STDOUT_FILENO) ? stdout : stderr, prompt, keepInHistory);
}

} // namespace

void writeLine(const char* text) {
    std::puts(text);
}

// A line that the program would see cut short is refused whole: half a command can do harm.
bool readLine(std::span<char> buffer, const char* prompt, uint8_t flag) {
    std::fflush(stdout);
    while (const auto line = nextLine(prompt, flag != 0)) {
        if (line->size() >= buffer.size()) {
            std::fprintf(stderr, "line refused: longer than %zu bytes\n", buffer.size() - 1);
        } else if (line->find('\0') != std::string::npos) {
            std::fputs("line refused: it holds a NUL byte\n", stderr);
        } else {
            buffer[line->copy(buffer.data(), line->size())] = '\0';
            return true;
        }
    }
    return false;
}

} // namespace host
