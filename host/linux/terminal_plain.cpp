#include "host/linux/terminal.h"

#include <termios.h>
#include <unistd.h>

namespace host {
namespace {

constexpr char kEscape = 0x1B;

// While it lives, the terminal driver hands over the line at Esc as it does at Enter.
class EscapeEndsLine {
public:
    EscapeEndsLine() {
        tcgetattr(STDIN_FILENO, &found);
        termios changed = found;
        changed.c_cc[VEOL] = kEscape;
        tcsetattr(STDIN_FILENO, TCSANOW, &changed);
    }
    ~EscapeEndsLine() { tcsetattr(STDIN_FILENO, TCSANOW, &found); }

private:
    termios found{};
};

} // namespace

std::optional<std::string> readFromTerminal(FILE* screen, const char* prompt, bool) {
    const EscapeEndsLine mode;
    std::fputs(prompt, screen);
    std::fflush(screen);
    std::string line;
    for (char byte = 0; read(STDIN_FILENO, &byte, 1) == 1 && !(byte == kEscape && line.empty());) {
        if (byte == '\n') {
            return line;
        }
        if (byte != kEscape) {
            line += byte;
        }
    }
    std::fputc('\n', screen);
    return std::nullopt;
}

} // namespace host
