// The serial line to the launcher, and the interrupts that turn a halt or a crash into a report. A program
// halts by disabling interrupts, so the timer is wired to the one interrupt that cannot be disabled.
#include "host/qemu/stub.h"

extern "C" void watchdogEntry(), faultEntry(), faultWithCodeEntry(), wakeUpEntry(); // boot.S

namespace host::qemu {
namespace {

constexpr uint16_t kSerialData = 0x3F8;
constexpr uint16_t kSerialInterruptEnable = kSerialData + 1;
constexpr uint16_t kSerialStatus = kSerialData + 5;
constexpr uint8_t kSerialByteReceived = 1;
constexpr uint16_t kLegacyInterruptMasks[] = {0x21, 0xA1};

constexpr uint32_t kIoApicSelect = 0xFEC00000;
constexpr uint32_t kIoApicWindow = 0xFEC00010;
constexpr uint32_t kIoApicFirstRoute = 0x10;
constexpr uint32_t kTimerPin = 2;
constexpr uint32_t kSerialPin = 4;
constexpr uint32_t kRouteToNmi = 0x400;

constexpr uint32_t kNmiVector = 2;
constexpr uint32_t kSerialVector = 32;
// Bit n is set when the processor pushes an error code for vector n: 8, 10 to 14 and 17. A page
// fault, 14, has one; an invalid opcode, 6, has none.
constexpr uint32_t kVectorsWithErrorCode = 0x27D00;
constexpr uint32_t kInterruptsEnabledFlag = 0x200;

struct Gate {
    uint16_t offsetLow;
    uint16_t segment = 0x08;
    uint16_t kind = 0x8E00; // A present 32-bit interrupt gate.
    uint16_t offsetHigh;
};

// The processor pushes these itself, and they lie in this order from the lowest address up, so the
// fields must not move.
struct InterruptFrame {
    uint32_t instruction;
    uint32_t segment;
    uint32_t flags;
};

constinit Gate gGates[kSerialVector + 1] = {};

void writePort(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

uint8_t readPort(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void setGate(uint32_t vector, void (*entry)()) {
    const auto address = reinterpret_cast<uint32_t>(entry);
    gGates[vector].offsetLow = static_cast<uint16_t>(address);
    gGates[vector].offsetHigh = static_cast<uint16_t>(address >> 16);
}

void installGates() {
    for (uint32_t vector = 0; vector < kSerialVector; ++vector) {
        setGate(vector, (kVectorsWithErrorCode >> vector & 1) ? faultWithCodeEntry : faultEntry);
    }
    // Must follow the loop, which has just made this vector a fault.
    setGate(kNmiVector, watchdogEntry);
    setGate(kSerialVector, wakeUpEntry);
    // The limit is the offset of the last byte: 33 gates of 8 bytes give 263. Packing keeps the
    // address right behind it, where lidt expects it.
    const struct [[gnu::packed]] {
        uint16_t limit;
        const Gate* gates;
    } table = {sizeof gGates - 1, gGates};
    asm volatile("lidt %0" : : "m"(table) : "memory");
}

// Each pin has two 32-bit registers, and this writes the lower: pin 4 selects 0x10 + 8 = 0x18. The
// select must come before the write through the window.
void routeInterrupt(uint32_t pin, uint32_t route) {
    *at<volatile uint32_t>(kIoApicSelect) = kIoApicFirstRoute + 2 * pin;
    *at<volatile uint32_t>(kIoApicWindow) = route;
}

// `sti` takes effect one instruction late, so a byte cannot slip in between the test and the `hlt`.
void awaitReply() {
    asm volatile("cli");
    while (!(readPort(kSerialStatus) & kSerialByteReceived)) {
        asm volatile("sti; hlt; cli");
    }
    // Taking the byte clears the status bit; left there, it would end the next wait before its
    // reply.
    readPort(kSerialData);
    asm volatile("sti");
}

} // namespace

// The timer also interrupts code that is running well, and awaitReply clears the interrupt flag
// too, so the flag alone proves nothing. The interrupted instruction must lie in kImage as well.
extern "C" void onWatchdog(const InterruptFrame& frame) {
    if (kImage.contains(frame.instruction) && !(frame.flags & kInterruptsEnabledFlag)) {
        fail("machine halted", frame.instruction);
    }
}

extern "C" void onFault(const InterruptFrame& frame) {
    fail("processor fault", frame.instruction);
}

// The gates come first, since an interrupt without one would itself fault. Both legacy controllers
// are masked before the new routes open, and `sti` is last.
void startHardware() {
    installGates();
    for (const uint16_t port : kLegacyInterruptMasks) {
        writePort(port, 0xFF);
    }
    routeInterrupt(kTimerPin, kRouteToNmi);
    routeInterrupt(kSerialPin, kSerialVector);
    writePort(kSerialInterruptEnable, kSerialByteReceived);
    asm volatile("sti");
}

// The call must be in memory before the byte goes out, as that byte tells the launcher to look.
// The result comes back in the same record, so there is room for one call at a time.
uint32_t callLauncher(const Call& call) {
    *at<Call>(kCallAddress) = call;
    writePort(kSerialData, 0);
    awaitReply();
    return at<Call>(kCallAddress)->result;
}

void fail(const char* message, uint32_t address) {
    // Even if the launcher replies, control must not return to the code that failed.
    for (;;) {
        callLauncher({Request::Failed, {addressOf(message), address}});
    }
}

} // namespace host::qemu
