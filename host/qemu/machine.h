// The QEMU host has two halves. A bare-metal stub inside the machine fills the interface block, owns the heap
// and enters the image; a launcher outside gives it the console and the store of the Linux host. The launcher
// maps the machine's memory, so a call is a record in that memory and one byte each way on the serial line.
#pragma once

#include <cstdint>

namespace host::qemu {

struct Region {
    uint32_t begin;
    uint32_t end;

    constexpr uint32_t size() const { return end - begin; }
    constexpr bool contains(uint32_t address) const { return address >= begin && address < end; }
};

// The stub itself is loaded at 1 MiB.
constexpr uint32_t kBlockAddress = 0x6200;
constexpr uint32_t kCallAddress = 0x1F0000;
constexpr Region kImage = {0x200000, 0x300000};
constexpr Region kStack = {0x400000, 0xC00000}; // Far more than an image may use, so that excess is measured.
constexpr Region kFiles = {0x1000000, 0x21000000};
constexpr Region kHeap = {kFiles.end, 0x7F000000};
constexpr uint32_t kMemorySize = 0x80000000; // The firmware keeps the top for itself.

// What memory holds before the program writes to it.
constexpr uint8_t kDirt = 0xA5;

enum class Request : uint32_t {
    StatFile,   // path, info
    WriteFile,  // path, data, size
    DeleteFile, // path
    WriteLine,  // text
    ReadLine,   // buffer, size, prompt, flag
    Returned,
    Failed, // message, the address concerned
};

struct Call {
    Request request;
    uint32_t arguments[4] = {};
    uint32_t result = 0;
};

} // namespace host::qemu
