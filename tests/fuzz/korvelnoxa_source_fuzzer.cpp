// Runs any text as a chunk, and shows its result as the shell would.
#include "korvelnoxa/korvelnoxa.h"
#include "runtime/shell/shell.h"
#include "tests/fuzz/harness.h"

void fuzz(const kv::string& input, TestHost&) {
    kv::reportResult(korvel::ruby::RubyVM().runScriptString(input, "fuzz"), nullptr, "");
}
