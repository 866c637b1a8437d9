/*
 * Implements the host functions behind the interface block on top of the currently open TestHost.
 * The block is filled before ordinary static constructors run and again when a TestHost ends; in
 * between, each call finds its state through gHost.
 */
#include "tests/support/test_host.h"

#include "host/slots.h"
#include "runtime/platform/target.h"

#include <cstdlib>

namespace {

// Without an open TestHost there is memory, and nothing else.
TestHost* gHost = nullptr;

int statFile(const char* path, KvHostFileInfo* info) {
    if (!gHost || !gHost->files.contains(path)) {
        return 0;
    }
    // The caller keeps a pointer to these bytes, so it gets a pinned copy that survives a later
    // rewrite or deletion of the file.
    const std::string& bytes = gHost->pin(gHost->files[path]);
    info->data = reinterpret_cast<const uint8_t*>(bytes.data());
    info->size = static_cast<uint32_t>(bytes.size());
    return 1;
}

int writeFile(const char* path, const void* data, uint32_t size) {
    if (!gHost || gHost->refuseWrites) {
        return 0;
    }
    gHost->files[path] = std::string_view(static_cast<const char*>(data), size);
    return 1;
}

int deleteFile(const char* path) {
    return gHost && !gHost->refuseDeletes && gHost->files.erase(path) != 0;
}

void writeLine(const char* text) {
    if (gHost) {
        gHost->output.emplace_back(text);
    }
}

int readLine(char* buffer, uint32_t size, const char* prompt, uint8_t flag) {
    if (!gHost) {
        return 0;
    }
    // The read is recorded even when no input is left.
    gHost->reads.push_back({prompt, size, flag});
    if (gHost->input.empty()) {
        return 0;
    }
    // At most size - 1 bytes are copied, to leave room for the terminator: with size 4, "hello"
    // arrives as "hel" and the rest is dropped.
    buffer[gHost->input.front().copy(buffer, size - 1)] = '\0';
    gHost->input.pop_front();
    return 1;
}

bool mayAllocate(uint32_t size) {
    if (!gHost) {
        return true;
    }
    ++gHost->allocationCount;
    gHost->lastAllocationSize = size;
    // An unset limit never equals 0, so it means unlimited. A limit of 2 lets two calls through
    // and fails the third, which is still counted.
    if (gHost->allocationsLeft == 0u) {
        return false;
    }
    if (gHost->allocationsLeft) {
        --*gHost->allocationsLeft;
    }
    return true;
}

void* allocate(uint32_t size) {
    return mayAllocate(size) ? std::malloc(size) : nullptr;
}

void* reallocate(void* block, uint32_t size) {
    // Size 0 becomes 1 because realloc may free the block and return null for it, which would look
    // like a failure.
    return mayAllocate(size) ? std::realloc(block, size ? size : 1) : nullptr;
}

void release(void* block) {
    std::free(block);
}

constexpr int kBeforeStaticConstructors = 101;

[[gnu::constructor(kBeforeStaticConstructors)]] void fillBlock() {
    host::publish(kv_program_api_block,
                  {statFile, writeFile, deleteFile, writeLine, readLine, allocate, release, reallocate});
}

} // namespace

TestHost::TestHost() {
    // Only one host is current. Opening a second replaces the first, and closing it leaves none.
    gHost = this;
}

TestHost::~TestHost() {
    gHost = nullptr;
    fillBlock();
}
