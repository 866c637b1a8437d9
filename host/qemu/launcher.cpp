// boot [--stack] IMAGE [STORE]: runs an unmodified image under QEMU. The run fails if the machine halts or
// crashes, or if the image used more of the stack than it may; --stack prints how much it used.
#include "host/linux/console.h"
#include "host/linux/store.h"
#include "host/qemu/emulator.h"
#include "host/qemu/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace host::qemu {
namespace {

// This is 2 MiB of the 8 MiB in kStack, so an image can go up to 6 MiB over and the excess still
// shows as a number.
constexpr size_t kStackAllowance = 2 << 20;

class Launcher {
public:
    // Files are read into the machine's own memory at kFiles. With the null resource behind it,
    // running out of that region throws std::bad_alloc instead of taking launcher memory that the
    // image could not address.
    Launcher(const char* image, const char* directory)
        : fileMemory(bytesOf(kFiles).data(), kFiles.size(), std::pmr::null_memory_resource()),
          store(directory, &fileMemory) {
        // This must come before `load`, which writes the image over the dirt. `stackUsed` later
        // depends on every stack byte having started as kDirt.
        std::ranges::fill(bytesOf({kImage.begin, kStack.end}), kDirt);
        load(image);
    }

    // `call` refers to the shared record itself, so each pass sees the request the stub has just
    // written. The result has to be in the record before `reply` lets the stub continue. Returned
    // ends the loop without a reply, and Failed leaves it as an exception from `serve`.
    void run() {
        machine.boot(std::filesystem::read_symlink("/proc/self/exe").replace_filename("stub.elf"));
        auto& call = *reinterpret_cast<Call*>(machine.bytes(kCallAddress, sizeof(Call)).data());
        for (machine.awaitCall(); call.request != Request::Returned; machine.awaitCall()) {
            call.result = serve(call);
            machine.reply();
        }
    }

    // The stack grows down from kStack.end, so the lowest byte that is no longer kDirt marks the
    // deepest write. If that byte is at 0xBFF000, the result is 0xC00000 - 0xBFF000 = 4096; an
    // untouched stack gives 0.
    size_t stackUsed() {
        const auto stack = bytesOf(kStack);
        // The span holds char, which may be signed. Taking the byte as uint8_t keeps 0xA5 from
        // turning negative and differing from kDirt everywhere.
        return stack.end() - std::ranges::find_if(stack, [](uint8_t byte) { return byte != kDirt; });
    }

private:
    std::span<char> bytesOf(Region region) { return machine.bytes(region.begin, region.size()); }

    void load(const char* image) {
        std::ifstream file(image, std::ios::binary);
        file.read(bytesOf(kImage).data(), kImage.size());
        // The end of the file is noticed only when the read asks for more than there is, so an
        // image must be smaller than the 1 MiB of kImage. A file that cannot be opened reads 0
        // bytes and fails here too.
        if (file.gcount() == 0 || !file.eof()) {
            throw std::runtime_error(std::string("cannot load the image '") + image + "'");
        }
    }

    bool serve(const Call& call) {
        const auto [first, second, third, fourth] = call.arguments;
        switch (call.request) {
        case Request::StatFile:
            return statFile(machine.text(first), second);
        case Request::WriteFile:
            return store.write(machine.text(first), {machine.bytes(second, third).data(), third});
        case Request::DeleteFile:
            return store.remove(machine.text(first));
        case Request::WriteLine:
            writeLine(machine.text(first));
            return true;
        case Request::ReadLine:
            return readLine(machine.bytes(first, second), machine.text(third), fourth);
        default:
            fail(machine.text(first), second);
        }
    }

    // The contents already lie in the machine's memory, so only their address and size are handed
    // over, as two 32-bit words at `info`. When there is no such file, `info` is left as it was.
    bool statFile(const char* path, uint32_t info) {
        const auto bytes = store.read(path);
        if (bytes) {
            const uint32_t fields[] = {machine.addressOf(bytes->data()),
                                       static_cast<uint32_t>(bytes->size())};
            std::memcpy(machine.bytes(info, sizeof fields).data(), fields, sizeof fields);
        }
        return bytes.has_value();
    }

    [[noreturn]] static void fail(const char* message, uint32_t address) {
        std::ostringstream report;
        report << message << " (at 0x" << std::hex << address << ")";
        throw std::runtime_error(report.str());
    }

    // The order matters: `fileMemory` takes its buffer from `machine`, and `store` allocates from
    // `fileMemory`. Members are built in this order and destroyed in reverse.
    Emulator machine;
    std::pmr::monotonic_buffer_resource fileMemory;
    Store store;
};

void launch(std::span<char*> arguments) {
    const bool reportStack = !arguments.empty() && arguments[0] == std::string_view("--stack");
    arguments = arguments.subspan(reportStack ? 1 : 0);
    if (arguments.empty() || arguments.size() > 2) {
        throw std::runtime_error("usage: boot [--stack] IMAGE [STORE]");
    }
    Launcher launcher(arguments[0], arguments.size() == 2 ? arguments[1] : ".");
    launcher.run();

    const size_t used = launcher.stackUsed();
    if (used > kStackAllowance) {
        throw std::runtime_error("stack overrun: " + std::to_string(used) + " bytes used");
    }
    if (reportStack) {
        std::fflush(stdout);
        std::fprintf(stderr, "stack used: %zu bytes\n", used);
    }
}

} // namespace
} // namespace host::qemu

int main(int argc, char** argv) {
    try {
        host::qemu::launch({argv + 1, argv + argc});
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
