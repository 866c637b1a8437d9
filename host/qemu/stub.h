// The pieces of the bare-metal stub.
#pragma once

#include "host/qemu/machine.h"

namespace host::qemu {

template <typename T>
T* at(uint32_t address) {
    return reinterpret_cast<T*>(address);
}

// The cast compiles only where a pointer fits in 32 bits, as in the stub. With wider pointers it
// is an error, not an address cut short.
inline uint32_t addressOf(const void* pointer) {
    return reinterpret_cast<uint32_t>(pointer);
}

// hardware.cpp
void startHardware();
uint32_t callLauncher(const Call& call);
[[noreturn]] void fail(const char* message, uint32_t address);

// heap.cpp
void startHeap();
void* allocate(uint32_t size);
void release(void* payload);
void* reallocate(void* payload, uint32_t size);

} // namespace host::qemu
