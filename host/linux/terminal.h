// Reading a line from a person. The build links one of two versions: editing and history by libedit, or,
// where that library is absent, only what the terminal driver offers.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace host {

// Shows `prompt` on `screen`. Gives nothing when the user leaves. Afterwards the terminal is as it was
// before.
std::optional<std::string> readFromTerminal(FILE* screen, const char* prompt, bool keepInHistory);

} // namespace host
