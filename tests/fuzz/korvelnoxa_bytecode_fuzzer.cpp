// Runs any bytes as a KNBC file, and shows the result as the shell would.
#include "korvelnoxa/korvelnoxa.h"
#include "runtime/shell/shell.h"
#include "tests/fuzz/harness.h"

void fuzz(const kv::string& input, TestHost& host) {
    host.files["image"] = std::string(input.data(), input.size());
    kv::reportResult(korvel::ruby::RubyVM().runBytecodeFile("image"), nullptr, "");
}
