// Standard input and output as a KorvelBoot console. A terminal gets a prompt and a line editor; any other
// input is read a line at a time, with no prompt and no echo.
#pragma once

#include <cstdint>
#include <span>

namespace host {

void writeLine(const char* text);

// False when the user has left. A non-zero `flag` enters the line in the history.
bool readLine(std::span<char> buffer, const char* prompt, uint8_t flag);

} // namespace host
