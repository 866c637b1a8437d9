// What the compiler's exception machinery expects of a C library and an operating system. Whatever it would
// report as fatal halts the machine.
#include "runtime/platform/memory.h"
#include "runtime/platform/target.h"

#include <dlfcn.h>

extern "C" char kv_image_begin[], kv_image_end[], kv_image_eh_frame_hdr[];

namespace {

// The C++ library keeps its record of an exception, zeroed at first, just below the thrown object. The
// record's type is private to the library; it takes 96 bytes.
constexpr size_t kExceptionRecordRoom = 128;

struct ExceptionGlobals {
    void* caughtExceptions;
    unsigned uncaughtExceptions;
};

ExceptionGlobals gExceptionGlobals;

} // namespace

extern "C" {

void* malloc(size_t size) {
    return kv::malloc(size);
}

void free(void* block) {
    kv::free(block);
}

void abort() {
    kv::abort();
}

void __assert_fail(const char*, const char*, unsigned, const char*) {
    kv::abort();
}

void __cxa_pure_virtual() {
    kv::abort();
}

// The library's own versions of these four need thread-local storage and a static constructor.

void* __cxa_get_globals() {
    return &gExceptionGlobals;
}

void* __cxa_get_globals_fast() {
    return &gExceptionGlobals;
}

void* __cxa_allocate_exception(size_t size) noexcept {
    auto* block = static_cast<char*>(kv::allocateObject(kExceptionRecordRoom + size));
    __builtin_memset(block, 0, kExceptionRecordRoom);
    return block + kExceptionRecordRoom;
}

void __cxa_free_exception(void* thrown) noexcept {
    kv::free(static_cast<char*>(thrown) - kExceptionRecordRoom);
}

// Tells the unwinder where the frame table for a code address is.
int _dl_find_object(void* address, dl_find_object* result) noexcept {
    if (address < kv_image_begin || address >= kv_image_end) {
        return -1;
    }
    *result = {};
    result->dlfo_map_start = kv_image_begin;
    result->dlfo_map_end = kv_image_end;
    result->dlfo_eh_frame = kv_image_eh_frame_hdr;
    return 0;
}

} // extern "C"

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    kv::abort();
}

} // namespace __gnu_cxx
