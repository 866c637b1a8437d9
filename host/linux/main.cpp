// PROGRAM [STORE]: a Korvel program as a Linux process. The build names its entry in KV_PROGRAM_ENTRY.
#include "host/linux/console.h"
#include "host/linux/heap.h"
#include "host/linux/store.h"
#include "host/slots.h"
#include "runtime/platform/target.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" int KV_PROGRAM_ENTRY();

namespace {

host::Store* gStore;

int statFile(const char* path, KvHostFileInfo* info) {
    const auto bytes = gStore->read(path);
    if (bytes) {
        info->data = reinterpret_cast<const uint8_t*>(bytes->data());
        info->size = static_cast<uint32_t>(bytes->size());
    }
    return bytes.has_value();
}

constexpr host::Services kServices = {
    .statFile = statFile,
    .writeFile = [](const char* path, const void* data, uint32_t size) -> int {
        return gStore->write(path, {static_cast<const char*>(data), size});
    },
    .deleteFile = [](const char* path) -> int { return gStore->remove(path); },
    .writeLine = host::writeLine,
    .readLine = [](char* buffer, uint32_t size, const char* prompt, uint8_t flag) -> int {
        return host::readLine({buffer, size}, prompt, flag);
    },
    .alloc = host::allocate,
    .free = host::release,
    .realloc = host::reallocate,
};

// An exception that leaves the program halts the machine.
void enterProgram() noexcept {
    std::set_terminate(kv::abort);
    KV_PROGRAM_ENTRY();
}

void runProgram(const char* directory) {
    host::Store store(directory);
    gStore = &store;
    enterProgram();
}

} // namespace

int main(int argc, char** argv) {
    // First of all: the program's global `new`, which serves this host too, allocates through the block.
    host::publish(kv_program_api_block, kServices);
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [STORE]\n", argv[0]);
        return EXIT_FAILURE;
    }
    try {
        runProgram(argc == 2 ? argv[1] : ".");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
