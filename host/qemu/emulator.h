// A QEMU process whose memory is mapped into this one and whose serial line ends here.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

namespace host::qemu {

class Emulator {
public:
    Emulator();
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // These throw std::runtime_error for what lies outside the machine's memory.
    std::span<char> bytes(uint32_t address, uint32_t size);
    const char* text(uint32_t address);

    uint32_t addressOf(const char* place) const { return static_cast<uint32_t>(place - memory); }

    void boot(const std::string& kernel);
    void awaitCall(); // Throws when the machine has stopped.
    void reply();

private:
    int memoryFile;
    char* memory;
    int serialLine = -1;
    pid_t process = 0;
};

} // namespace host::qemu
