// A program for testing the runtime on each target, and the hosts themselves, without an interpreter. Each
// typed line is a command and its argument.
#include "runtime/numbers/mathematics.h"
#include "runtime/numbers/number_text.h"
#include "runtime/numbers/snprintf.h"
#include "runtime/numbers/strto.h"
#include "runtime/platform/console.h"
#include "runtime/platform/file.h"
#include "runtime/platform/memory.h"
#include "runtime/support/exception.h"
#include "runtime/support/pointers.h"
#include "runtime/support/random.h"
#include "runtime/support/stack_guard.h"
#include "tests/probe/number_digests.h"

#include <algorithm>

namespace {

using kv::string;

// Cuts the first word off `text`.
string takeWord(string& text) {
    // Without a blank, find gives npos, and the minimum makes the whole text the word.
    const size_t blank = std::min(text.find(' '), text.size());
    const string word = text.substr(0, blank);
    // Only one blank goes: "add 1 2" leaves "1 2", but two blanks in a row make the next word
    // empty. The minimum keeps the start inside the text when nothing follows the word.
    text = text.substr(std::min(blank + 1, text.size()));
    return word;
}

double takeNumber(string& text) {
    return kv::strtod(takeWord(text).c_str(), nullptr);
}

string shown(const char* format, double value) {
    char text[400];
    kv::snprintf(text, sizeof text, format, value);
    return text;
}

void report(bool succeeded) {
    writeLine(succeeded ? "done" : "refused");
}

void echo(string text) {
    writeLine(text);
}

void count(string) {
    // Kept between commands, so the answers 1, 2, 3 show that the program's state lasts from one
    // line to the next.
    static int calls;
    writeLine(kv::to_string(++calls));
}

// Writes its text when destroyed, which makes the unwinding of a frame visible on the console.
struct Farewell {
    const char* text;
    ~Farewell() { writeLine(text); }
};

// Staying out of line gives the unwinder a real frame to pass through. The lines come in the order
// "inner frame unwound", "caught 7", "outer frame unwound", and then the message from
// throwAndCatch.
[[gnu::noinline]] void throwTwice(const string& message) {
    const Farewell outer{"outer frame unwound"};
    try {
        const Farewell inner{"inner frame unwound"};
        throw kv::runtime_error(message);
    } catch (...) {
        try {
            throw 7;
        } catch (int number) {
            writeLine("caught " + kv::to_string(number));
        }
        // Rethrows the runtime_error: the handler of the 7 has ended, so the first exception is
        // the current one again.
        throw;
    }
}

void throwAndCatch(string message) {
    try {
        throwTwice(message);
    } catch (const kv::exception& error) {
        writeLine(error.what());
    }
}

void format(string text) {
    // The format is one word and must take one double: "format %.2f 2.5" writes 2.50.
    const string format = takeWord(text);
    writeLine(shown(format.c_str(), takeNumber(text)));
}

void add(string text) {
    // Taken in a statement of its own, because both calls cut from `text` and the operands of +
    // have no fixed order of evaluation.
    const double left = takeNumber(text);
    writeLine(shown("%.17g", kv::roundToDouble(left + takeNumber(text))));
}

void sine(string text) {
    writeLine(shown("%.15g", kv::sin(takeNumber(text))));
}

void divide(string text) {
    // Division drops the fraction towards zero, so "divide -7 2" writes -3.
    const long long dividend = kv::strtoll(takeWord(text).c_str(), nullptr, 10);
    writeLine(kv::to_string(dividend / kv::strtoll(text.c_str(), nullptr, 10)));
}

void digestNumbers(string rounds) {
    // An argument that stoi does not accept means zero rounds, which still writes a line for each
    // operation.
    writeNumberDigests(kv::stoi(rounds).value_or(0));
}

// move TO FROM COUNT TEXT: copies within the text.
void move(string text) {
    const auto to = static_cast<size_t>(takeNumber(text));
    const auto from = static_cast<size_t>(takeNumber(text));
    const auto size = static_cast<size_t>(takeNumber(text));
    char bytes[512] = {};
    std::copy_n(text.c_str(), text.size(), bytes);
    // The ranges may overlap: "move 2 0 3 abcdef" turns the text into "ababcf".
    __builtin_memmove(bytes + to, bytes + from, size);
    writeLine(bytes);
}

// Copies up to `end` or the end of the file, whichever comes first, and closes the file, so the
// caller must not use it again. `byte` is an int to keep the end marker apart from real bytes.
void copyToConsole(KVFSFile* file, int end) {
    for (int byte = kvfs_getc(file); byte != end && byte != kv::kEndOfFile; byte = kvfs_getc(file)) {
        const auto character = static_cast<char>(byte);
        kv_lua_write(&character, 1);
    }
    kv_lua_writeline();
    kvfs_fclose(file);
}

void ask(string) {
    writeText("question");
    // Stopping at the newline takes a single line of the answer.
    copyToConsole(kvfs_fopen("__kvfs_stdin", "r"), '\n');
}

void read(string path) {
    if (KVFSFile* file = kvfs_fopen(path.c_str(), "r")) {
        copyToConsole(file, kv::kEndOfFile);
    } else {
        report(false);
    }
}

void write(string text) {
    // The path ends at the first blank, and the rest, blanks included, is the content.
    const string path = takeWord(text);
    report(kvfs_write_entire_file(path.c_str(), text.c_str(), static_cast<uint32_t>(text.size())));
}

void remove(string path) {
    report(kvfs_remove(path.c_str()) == 0);
}

// rename FROM TO
void rename(string text) {
    const string from = takeWord(text);
    report(kvfs_rename(from.c_str(), text.c_str()) == 0);
}

// Carries an open file from `hold` to `held`, so that other commands can run between the two.
KVFSFile* gHeldFile;

void hold(string path) {
    gHeldFile = kvfs_fopen(path.c_str(), "r");
}

void readHeld(string) {
    // copyToConsole closes the file, so each `held` needs a `hold` before it.
    copyToConsole(gHeldFile, kv::kEndOfFile);
}

// Allocates and frees far more than any machine has.
void churn(string) {
    // Fifty blocks of 100 MiB come to 5000 MiB, more than 32-bit addresses reach, so such a target
    // must use freed memory again. Adding `round` makes each size different.
    constexpr size_t kBlock = 100 << 20;
    for (size_t round = 0; round < 50; ++round) {
        kv::free(kv::allocateObject(kBlock + round));
    }
    report(true);
}

// Resizes and frees blocks in a random order, each filled with its own number.
void shuffleBlocks(string) {
    // Below 256, so that each index fits in one byte and gives its block a mark of its own.
    constexpr uint8_t kBlocks = 250;
    char* blocks[kBlocks] = {};
    uint32_t sizes[kBlocks] = {};
    kv::mt19937 random(1);
    bool intact = true;
    for (int round = 0; round < 50'000; ++round) {
        const uint8_t index = random() % kBlocks;
        const char mark = static_cast<char>(index);
        const uint32_t size = random() % 400;
        if (random() % 4 == 0) {
            // Leaves null behind, so the realloc below starts a new block, and the zero size means
            // no old bytes are expected in it.
            kv::free(std::exchange(blocks[index], nullptr));
            sizes[index] = 0;
        }
        char* block = blocks[index] = static_cast<char*>(kv::realloc(blocks[index], size));
        // Only bytes that lie in both the old and the new size must survive: going from 300 to 120
        // checks 120 of them.
        const uint32_t kept = std::min(size, std::exchange(sizes[index], size));
        intact &= std::count(block, block + kept, mark) == static_cast<int>(kept);
        std::fill_n(block, size, mark);
    }
    std::ranges::for_each(blocks, kv::free);
    report(intact);
}

// Recurses through `bytes` of stack, or until the guard objects.
[[gnu::noinline]] bool descend(double bytes, bool guarded) {
    // Volatile keeps the array in the frame, and reading it after the inner call stops that call
    // from becoming a jump that uses no stack. An argument of 4096 goes five calls deep, with
    // 4096, 3072, 2048, 1024 and 0 left.
    volatile char frame[1024];
    frame[0] = 1;
    if (guarded && kv::stackExhausted()) {
        throw kv::runtime_error("too deep");
    }
    return (bytes <= 0 || descend(bytes - sizeof frame, guarded)) && frame[0];
}

void recurse(string) {
    try {
        // Infinity less 1024 is still infinity, so only the guard can end the descent.
        descend(kv::kInfinity, true);
    } catch (const kv::exception& error) {
        writeLine(error.what());
    }
}

void useStack(string bytes) {
    report(descend(takeNumber(bytes), false));
}

void spin(string) {
    // Reading a volatile counts as a side effect, so the compiler may not drop the endless loop.
    for (volatile bool forever = true; forever;) {
    }
}

void leak(string) {
    kv::allocateObject(1);
}

void leaveCycle(string) {
    struct Link {
        kv::shared_ptr<Link> next;
        string text = "held by the cycle alone";
    };
    const auto link = kv::make_shared<Link>();
    // The object now owns itself. When `link` goes, the count falls from two to one, and neither
    // the object nor its text is freed.
    link->next = link;
}

void exhaustMemory(string) {
    // 2^20 elements of 2^20 bytes make 2^40 bytes, beyond what a 32-bit size can express.
    kv::allocateArray<char[1 << 20]>(1 << 20);
}

void throwUncaught(string message) {
    // No caller in this program catches it, so it leaves probe_entry.
    throw kv::runtime_error(message);
}

void useSse(string) {
    // An SSE instruction, which raises a processor exception where the system has not enabled SSE.
    asm volatile("xorps %xmm0, %xmm0");
}

// The first word of a line selects the function, which gets its own copy of the rest. The names
// must stay distinct, since the search does not stop at a match.
constexpr struct {
    const char* name;
    void (*run)(string argument);
} kCommands[] = {
    {"echo", echo},
    {"count", count},
    {"throw", throwAndCatch},
    {"format", format},
    {"add", add},
    {"sin", sine},
    {"divide", divide},
    {"digests", digestNumbers},
    {"move", move},
    {"ask", ask},
    {"read", read},
    {"write", write},
    {"remove", remove},
    {"rename", rename},
    {"hold", hold},
    {"held", readHeld},
    {"churn", churn},
    {"shuffle", shuffleBlocks},
    {"recurse", recurse},
    {"stack", useStack},
    {"spin", spin},
    {"leak", leak},
    {"cycle", leaveCycle},
    {"exhaust", exhaustMemory},
    {"escape", throwUncaught},
    {"sse", useSse},
};

} // namespace

// Runs until the input ends or "exit" is typed. A word that is not in the table does nothing and
// writes nothing.
extern "C" int probe_entry() {
    kv::stackExhausted();
    char buffer[4096];
    while (kv_lua_readline(buffer, sizeof buffer, "probe> ", 1)) {
        string line = buffer;
        const string name = takeWord(line);
        if (name == "exit") {
            break;
        }
        for (const auto& command : kCommands) {
            if (name == command.name) {
                command.run(line);
            }
        }
    }
    return 1;
}
