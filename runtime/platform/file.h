// Byte streams over a store that knows only whole files. A file opened for reading alone is read in place,
// in the host's memory; any other is a private copy, which replaces the stored file when it is flushed or
// closed, and only if it was written to. "__kvfs_stdin", "__kvfs_stdout" and "__kvfs_stderr" open the
// console. Nothing here throws: a failure is the return value and `kv_errno`.
#pragma once

#include "runtime/platform/error_number.h"

#include <cstdint>

namespace kv {

inline constexpr int kEndOfFile = -1;
inline constexpr uint32_t kLongestPath = 240;

enum Whence : int { kSeekSet, kSeekCurrent, kSeekEnd };

} // namespace kv

struct KVFSFile {
    enum class Kind : uint32_t { HostFile, ConsoleInput, ConsoleOutput, ConsoleError };

    static constexpr int32_t kNoPushback = -1;

    Kind kind = Kind::HostFile;
    char path[kv::kLongestPath + 1] = {};
    const uint8_t* data = nullptr; // the host's bytes, or `buffer`
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;
    uint32_t position = 0; // may lie beyond `size`
    int32_t pushback = kNoPushback;
    bool readable = false;
    bool writable = false;
    bool append = false;
    bool dirty = false;
    bool eof = false;
    bool error = false;

    // The console line being delivered, with its line feed.
    char line[514] = {};
    uint32_t lineLength = 0;
    uint32_t linePosition = 0;
};

// The letters r, w, a and + count wherever they stand in the mode. A path longer than `kLongestPath` is
// refused.
KVFSFile* kvfs_fopen(const char* path, const char* mode);
KVFSFile* kvfs_freopen(const char* path, const char* mode, KVFSFile* file);

// Both give -1 when the host refuses the write-back. Closing frees the record all the same.
int kvfs_fclose(KVFSFile* file);
int kvfs_fflush(KVFSFile* file);

int kvfs_getc(KVFSFile* file);
int kvfs_ungetc(int c, KVFSFile* file);
uint32_t kvfs_fread(void* buffer, uint32_t size, uint32_t count, KVFSFile* file);
uint32_t kvfs_fwrite(const void* buffer, uint32_t size, uint32_t count, KVFSFile* file);
bool kv_lua_file_reserve(KVFSFile* file, uint32_t needed);

int kvfs_fseek(KVFSFile* file, int32_t offset, int whence);
int32_t kvfs_ftell(KVFSFile* file);

int kvfs_feof(KVFSFile* file);
int kvfs_ferror(KVFSFile* file);
void kvfs_clearerr(KVFSFile* file);

int kvfs_remove(const char* path);
int kvfs_rename(const char* from, const char* to);

// The caller releases `*data` with `kv::free`.
bool kvfs_read_entire_file(const char* path, void** data, uint32_t* size);
bool kvfs_write_entire_file(const char* path, const void* data, uint32_t size);

// The store is always there and holds nothing but the host's files: there is no image to mount or look into,
// and no virtual file can be added.
inline void kvfs_mount_image(const void* /*image*/, uint32_t /*size*/) {}
inline int kvfs_add_virtual_file(const char* /*path*/, const void* /*data*/, uint32_t /*size*/) {
    return 0;
}
inline bool kvfs_image_mounted() {
    return true;
}
inline const void* kvfs_image_data() {
    return nullptr;
}
inline uint32_t kvfs_image_size() {
    return 0;
}
