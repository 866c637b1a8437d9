// Reads the input as a KSBC file, and runs the program if it is accepted.
#include "korvelscript/korvelscript.h"
#include "tests/fuzz/harness.h"

void fuzz(const kv::string& input, TestHost& host) {
    host.files["input"] = std::string(input.data(), input.size());
    KorvelScript script;
    try {
        script.runBytecode(script.loadBytecode("input"));
    } catch (const kv::exception&) {
    }
}
