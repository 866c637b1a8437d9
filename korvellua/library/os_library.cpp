// The `os` table.
#include "korvellua/library/library.h"
#include "runtime/platform/system.h"

namespace korvel::lua {
namespace {

LibraryBody osExecute, osExit;

constexpr LibraryFunction kOsFunctions[] = {
    {"os.execute", 1, 1, osExecute},
    {"os.exit", 0, 1, osExit},
};

MultiValue osExecute(const Call& call) {
    return {static_cast<long long>(kv::system(call.requireString(0).c_str()))};
}

MultiValue osExit(const Call& call) {
    throw ExitSignal{static_cast<int32_t>(call.integerOr(0, 0))};
}

} // namespace

Library osLibrary() {
    return kOsFunctions;
}

} // namespace korvel::lua
