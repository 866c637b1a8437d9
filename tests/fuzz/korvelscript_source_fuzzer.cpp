// Runs the input as typed lines, a form feed between one and the next, so that a line meets what the ones
// before it left behind: functions, a coroutine, the traces of an error.
#include "korvelscript/korvelscript.h"
#include "tests/fuzz/harness.h"

#include <algorithm>

void fuzz(const kv::string& input, TestHost&) {
    KorvelScript script;
    for (size_t begin = 0; begin < input.size();) {
        const size_t end = std::min(input.find('\f', begin), input.size());
        try {
            script.runScript(input.substr(begin, end - begin));
        } catch (const kv::exception&) {
        }
        begin = end + 1;
    }
}
