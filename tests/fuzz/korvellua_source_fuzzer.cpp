// Runs any text as a chunk, and shows its result as the shell would.
#include "korvellua/korvellua.h"
#include "runtime/shell/shell.h"
#include "tests/fuzz/harness.h"

void fuzz(const kv::string& input, TestHost& host) {
    host.files["data"] = "stored bytes";
    kv::reportResult(korvel::lua::LuaVM().runScriptString(input, "fuzz"), nullptr, "");
}
