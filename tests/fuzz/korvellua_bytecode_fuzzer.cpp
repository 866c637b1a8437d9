// Runs any bytes as a KLBC file.
#include "korvellua/korvellua.h"
#include "tests/fuzz/harness.h"

void fuzz(const kv::string& input, TestHost& host) {
    host.files["image"] = std::string(input.data(), input.size());
    korvel::lua::LuaVM().runBytecodeFile("image");
}
