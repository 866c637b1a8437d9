#include "host/linux/terminal.h"

#include <histedit.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cwchar>

namespace host {
namespace {

constexpr int kHistoryLines = 1000;
constexpr wchar_t kEscape = 0x1B;

// Arrow keys and their kin also begin with Esc, but the rest of them follows at once.
constexpr int kKeySequenceMilliseconds = 50;

bool moreInputFollows() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, kKeySequenceMilliseconds) > 0;
}

bool readCharacter(wchar_t* character) {
    std::mbstate_t state{};
    for (;;) {
        char byte = 0;
        const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        const size_t decoded = std::mbrtowc(character, &byte, 1, &state);
        if (decoded <= 1) {
            return true;
        }
        if (decoded == static_cast<size_t>(-1)) {
            state = {};
        }
    }
}

// Gives the editor its next key. Esc by itself ends the input on an empty line and is ignored elsewhere.
int readKey(EditLine* editor, wchar_t* key) {
    while (readCharacter(key)) {
        if (*key != kEscape || moreInputFollows()) {
            return 1;
        }
        const LineInfoW* line = el_wline(editor);
        if (line->lastchar == line->buffer) {
            break;
        }
    }
    return 0;
}

// The terminal as it was before the shell changed it, for an interrupt to put back.
termios gTerminalFound{};

// The editor, on an interrupt, puts back the mode that it found, which is the one set below, and then
// hands the signal on to the handler that was there before it. That handler is this one: it puts back the
// terminal as the shell found it and lets the signal end the program.
void restoreAndDie(int signalNumber) {
    tcsetattr(STDIN_FILENO, TCSANOW, &gTerminalFound);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// The editor shows its prompt before it takes the terminal out of line mode. A Control-D typed in
// between would reach the terminal driver as the end of a line and be lost with the mode change, so
// while this lives the driver hands over each key as it comes, unechoed, as the editor wants it.
class KeysOneByOne {
public:
    KeysOneByOne() {
        if (tcgetattr(STDIN_FILENO, &found) != 0) {
            return;
        }
        gTerminalFound = found;
        struct sigaction restoring {};
        restoring.sa_handler = restoreAndDie;
        sigemptyset(&restoring.sa_mask);
        catchesInterrupt = sigaction(SIGINT, &restoring, &previousInterrupt) == 0;
        termios changed = found;
        changed.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        changed.c_cc[VMIN] = 1;
        changed.c_cc[VTIME] = 0;
        changedIt = tcsetattr(STDIN_FILENO, TCSANOW, &changed) == 0;
    }
    ~KeysOneByOne() {
        if (changedIt) {
            tcsetattr(STDIN_FILENO, TCSANOW, &found);
        }
        if (catchesInterrupt) {
            sigaction(SIGINT, &previousInterrupt, nullptr);
        }
    }
    KeysOneByOne(const KeysOneByOne&) = delete;
    KeysOneByOne& operator=(const KeysOneByOne&) = delete;

private:
    termios found{};
    struct sigaction previousInterrupt {};
    bool catchesInterrupt = false;
    bool changedIt = false;
};

class LineEditor {
public:
    explicit LineEditor(FILE* screen) : editor(el_init("korvel", stdin, screen, stderr)) {
        HistEvent event;
        history(pastLines, &event, H_SETSIZE, kHistoryLines);
        history(pastLines, &event, H_SETUNIQUE, 1);

        el_set(editor, EL_CLIENTDATA, this);
        el_set(editor, EL_PROMPT, promptOf);
        el_set(editor, EL_EDITOR, "emacs");
        el_set(editor, EL_HIST, history, pastLines);
        el_set(editor, EL_SIGNAL, 1);
        el_wset(editor, EL_GETCFN, readKey);
        el_set(editor, EL_BIND, "\\e[3~", "ed-delete-next-char", nullptr);
    }

    ~LineEditor() {
        el_end(editor);
        history_end(pastLines);
    }

    std::optional<std::string> read(const char* linePrompt) {
        prompt = linePrompt;
        const KeysOneByOne mode;
        int length = 0;
        const char* typed = el_gets(editor, &length);
        if (!typed || length <= 0 || typed[length - 1] != '\n') {
            return std::nullopt;
        }
        return std::string(typed, static_cast<size_t>(length - 1));
    }

    void remember(const std::string& line) {
        HistEvent event;
        history(pastLines, &event, H_ENTER, line.c_str());
    }

private:
    static char* promptOf(EditLine* editor) {
        void* self = nullptr;
        el_get(editor, EL_CLIENTDATA, &self);
        return static_cast<LineEditor*>(self)->prompt.data();
    }

    EditLine* editor;
    History* pastLines = history_init();
    std::string prompt;
};

} // namespace

std::optional<std::string> readFromTerminal(FILE* screen, const char* prompt, bool keepInHistory) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    static LineEditor editor(screen);
    const auto line = editor.read(prompt);
    if (!line) {
        std::fputc('\n', screen);
    } else if (keepInHistory && !line->empty()) {
        editor.remember(*line);
    }
    return line;
}

} // namespace host
