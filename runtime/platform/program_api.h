// The interface block, the program's only channel to KorvelBoot. The host may leave out the block or any
// of its slots, so every call tests it afresh and fails quietly when the service is missing.
#pragma once

#include <cstddef>
#include <cstdint>

struct KvHostFileInfo {
    const uint8_t* data;
    uint32_t size;
    uint32_t reserved;
};

// Each slot holds the 32-bit address of a host function, or zero when the host does not offer it.
struct kv_program_api {
    using StatFile = int (*)(const char* path, KvHostFileInfo* out);
    using WriteFile = int (*)(const char* path, const void* data, uint32_t size);
    using DeleteFile = int (*)(const char* path);
    using WriteLine = void (*)(const char* text);
    using ReadLine = int (*)(char* buffer, uint32_t size, const char* prompt, uint8_t flag);
    using Alloc = void* (*)(uint32_t size);
    using Free = void (*)(void* block);
    using Realloc = void* (*)(void* block, uint32_t size);

    static constexpr uint32_t kMagic = 'K' | 'V' << 8 | 'A' << 16 | 'P' << 24;

    uint32_t magic;
    uint32_t version;
    uint32_t size;
    uint32_t unusedHead[10];
    uint32_t stat_file;
    uint32_t write_file;
    uint32_t delete_file;
    uint32_t write_line;
    uint32_t read_line;
    uint32_t unusedMiddle;
    uint32_t alloc;
    uint32_t free;
    uint32_t realloc;
};

static_assert(offsetof(kv_program_api, stat_file) == 0x34 && offsetof(kv_program_api, alloc) == 0x4C &&
              sizeof(kv_program_api) == 0x58);

// Each gives non-zero on success, and 0 when the host refuses or lacks the service.
int kv_lua_app_stat_file(const char* path, KvHostFileInfo* info);
int kv_lua_app_write_file(const char* path, const void* data, uint32_t size);
int kv_lua_app_delete_file(const char* path);
