/*
 * Runs the machine as a child QEMU process whose RAM is a memfd that the launcher maps too, so
 * neither side copies data to the other. After boot, awaitCall blocks until one byte comes up the
 * serial line, and reply sends one back. Those bytes carry no data: they only pass the turn, while
 * requests and results lie in the shared memory.
 */
#include "host/qemu/emulator.h"

#include "host/qemu/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace host::qemu {
namespace {

constexpr const char* kQemu = "qemu-system-i386";

void require(bool succeeded, const char* action) {
    if (!succeeded) {
        throw std::system_error(errno, std::generic_category(), action);
    }
}

[[noreturn]] void becomeQemu(const std::string& kernel, int memoryFile, int serialLine) {
    // The terminal and its signals belong to the launcher, and the machine must not outlive it.
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);

    // The memfd was made without close-on-exec, so its number still holds in QEMU. Without
    // share=on the launcher would not see the machine's writes.
    const std::string memory = "memory-backend-file,id=memory,share=on,size=" + std::to_string(kMemorySize) +
                               ",mem-path=/proc/self/fd/" + std::to_string(memoryFile);
    // dup drops the close-on-exec flag that the socket pair was made with.
    const std::string serial = "socket,id=launcher,fd=" + std::to_string(dup(serialLine));
    // A processor of the kind before SSE.
    execlp(kQemu, kQemu, "-cpu", "pentium2,+apic", "-accel", "tcg", "-machine", "pc,memory-backend=memory",
           "-object", memory.c_str(), "-chardev", serial.c_str(), "-serial", "chardev:launcher",
           "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot", "-kernel", kernel.c_str(),
           nullptr);
    std::perror(kQemu);
    // Unlike exit, this does not flush the stdio buffers copied from the launcher by fork.
    _exit(EXIT_FAILURE);
}

} // namespace

Emulator::Emulator() : memoryFile(memfd_create("machine", 0)) {
    require(memoryFile >= 0 && ftruncate(memoryFile, kMemorySize) == 0, "making the machine's memory");
    void* mapped = mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, memoryFile, 0);
    require(mapped != MAP_FAILED, "mapping the machine's memory");
    memory = static_cast<char*>(mapped);
}

Emulator::~Emulator() {
    if (process > 0) {
        kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
        close(serialLine);
    }
    munmap(memory, kMemorySize);
    close(memoryFile);
}

std::span<char> Emulator::bytes(uint32_t address, uint32_t size) {
    // Compares without adding: address 0x10 and size 0xFFFFFFFF would sum to 0xF in 32 bits and
    // pass.
    if (address > kMemorySize || size > kMemorySize - address) {
        throw std::runtime_error("the program passed an address outside its memory");
    }
    return {memory + address, size};
}

const char* Emulator::text(uint32_t address) {
    // If no NUL comes before the end of memory, length + 1 is one byte too many and bytes throws.
    const size_t length = strnlen(bytes(address, 0).data(), kMemorySize - address);
    return bytes(address, static_cast<uint32_t>(length + 1)).data();
}

void Emulator::boot(const std::string& kernel) {
    int ends[2];
    require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "making the serial line");
    process = fork();
    require(process >= 0, "starting QEMU");
    if (process == 0) {
        becomeQemu(kernel, memoryFile, ends[1]);
    }
    // Once QEMU holds the last copy of this end, its death reaches awaitCall as end of file.
    close(ends[1]);
    serialLine = ends[0];
}

void Emulator::awaitCall() {
    char signal = 0;
    if (TEMP_FAILURE_RETRY(read(serialLine, &signal, 1)) != 1) {
        throw std::runtime_error("the machine stopped unexpectedly");
    }
}

void Emulator::reply() {
    // The byte sent is the literal's NUL. MSG_NOSIGNAL turns a dead peer into an error instead of
    // a fatal SIGPIPE.
    require(send(serialLine, "", 1, MSG_NOSIGNAL) == 1, "answering the machine");
}

} // namespace host::qemu
