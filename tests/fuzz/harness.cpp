/*
 * Runs `fuzz` on one input under a CPU timer and an allocation budget. Either limit ends the run
 * by a jump back to the `sigsetjmp` in `run`, while a finding aborts the process. Recording of
 * memory starts before the run; afterwards the timer is stopped, a finished run is searched for a
 * leak, and memory is reset for the next input.
 */
#include "tests/fuzz/harness.h"

#include "host/slots.h"
#include "runtime/platform/target.h"
#include "tests/fuzz/run_memory.h"

#include <sanitizer/asan_interface.h>
#include <sys/time.h>
#include <ucontext.h>

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>

extern "C" char program_code_begin[], program_code_end[]; // program.ld

kv_program_api kv_program_api_block;

namespace fuzzing {
namespace {

constexpr itimerval kCpuTimer = {.it_interval = {.tv_usec = 1000}, .it_value = {.tv_usec = 100'000}};
constexpr itimerval kNoTimer = {};
constexpr size_t kAllocationBudget = 64 << 20;
constexpr size_t kOversizedRequest = 1 << 30;
constexpr size_t kStackBudget = 6 << 20;

sigjmp_buf gAbandonRun;
size_t gBytesAllocated;

[[noreturn]] void reportFinding(const char* finding) {
    std::fprintf(stderr, "finding: %s\n", finding);
    std::abort();
}

// Only the program's own code can be left at any instruction. In the allocator, the unwinder or the host, the
// run goes on until the timer's next beat.
void onTimer(int, siginfo_t*, void* context) {
    const greg_t address = static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP];
    const auto* instruction = reinterpret_cast<const char*>(address);
    if (instruction >= program_code_begin && instruction < program_code_end) {
        siglongjmp(gAbandonRun, 1);
    }
}

void startTimer() {
    struct sigaction action {};
    action.sa_sigaction = onTimer;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(SIGPROF, &action, nullptr);
    setitimer(ITIMER_PROF, &kCpuTimer, nullptr);
}

void* reallocateWithinBudget(void* block, uint32_t size) {
    // One request above 1 GiB is a finding, while a smaller one can only exhaust the budget: 100
    // MiB abandons the run, 2 GiB aborts.
    if (size > kOversizedRequest) {
        reportFinding("an oversized request reached the host");
    }
    // Nothing is ever subtracted, so the budget limits the sum of the requests, not the memory in
    // use.
    gBytesAllocated += size;
    if (gBytesAllocated > kAllocationBudget) {
        siglongjmp(gAbandonRun, 1);
    }
    // A size of zero could make `realloc` free the block and return null.
    return std::realloc(block, size ? size : 1);
}

void* allocateWithinBudget(uint32_t size) {
    return reallocateWithinBudget(nullptr, size);
}

// False when the run was abandoned.
bool run(const char* input, size_t size) noexcept {
    // The handler runs with SIGPROF blocked, and a jump skips the return that would unblock it.
    // The mask saved here is restored by the jump, or later runs would get no timer signal.
    if (sigsetjmp(gAbandonRun, true) != 0) {
        return false;
    }
    TestHost host;
    gBytesAllocated = 0;
    kv_program_api_block.alloc = host::slotOf(allocateWithinBudget);
    kv_program_api_block.realloc = host::slotOf(reallocateWithinBudget);
    startTimer();
    fuzz(kv::string(input, size), host);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const char* input, size_t size) {
    startRecordingMemory();
    const bool finished = run(input, size);
    setitimer(ITIMER_PROF, &kNoTimer, nullptr);
    // An abandoned run skips its destructors, so the blocks it leaves prove nothing.
    if (void* leak = finished ? findLeak() : nullptr) {
        __asan_describe_address(leak);
        reportFinding("a leak that no cycle explains");
    }
    resetMemory();
    return 0;
}

} // namespace fuzzing

size_t kv::stackBudget() {
    return fuzzing::kStackBudget;
}

void kv::abort() {
    fuzzing::reportFinding("machine halted");
}
