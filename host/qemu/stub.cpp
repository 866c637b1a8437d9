// Fills the interface block and runs the image that the launcher has loaded.
#include "host/qemu/stub.h"

#include "host/slots.h"

// boot.S: calls `entry` on the given stack, and tells whether it gave the processor back as it got it.
extern "C" bool enterImage(uint32_t entry, uint32_t stackTop);

namespace host::qemu {
namespace {

int statFile(const char* path, KvHostFileInfo* info) {
    return callLauncher({Request::StatFile, {addressOf(path), addressOf(info)}});
}

int writeFile(const char* path, const void* data, uint32_t size) {
    return callLauncher({Request::WriteFile, {addressOf(path), addressOf(data), size}});
}

int deleteFile(const char* path) {
    return callLauncher({Request::DeleteFile, {addressOf(path)}});
}

void writeLine(const char* text) {
    callLauncher({Request::WriteLine, {addressOf(text)}});
}

int readLine(char* buffer, uint32_t size, const char* prompt, uint8_t flag) {
    return callLauncher({Request::ReadLine, {addressOf(buffer), size, addressOf(prompt), flag}});
}

} // namespace

extern "C" void stubMain() {
    startHardware();
    startHeap();

    auto& block = *at<kv_program_api>(kBlockAddress);
    __builtin_memset(&block, kDirt, sizeof block);
    publish(block, {statFile, writeFile, deleteFile, writeLine, readLine, allocate, release, reallocate});

    if (!enterImage(kImage.begin, kStack.end)) {
        fail("the host's registers were not restored", kImage.begin);
    }
    callLauncher({Request::Returned});
}

} // namespace host::qemu
