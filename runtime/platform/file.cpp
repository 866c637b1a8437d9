#include "runtime/platform/file.h"

#include "runtime/platform/console.h"
#include "runtime/platform/memory.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace {

using Kind = KVFSFile::Kind;

constexpr uint32_t kFirstCapacity = 256;
constexpr uint32_t kLargestCapacity = 1U << 31;
constexpr uint32_t kConsoleReadSize = 510;

void noteFailure(KVFSFile* file, kv::ErrorNumber code) {
    kv_errno = code;
    if (file != nullptr) {
        file->error = true;
    }
}

Kind kindOf(kv::string_view path) {
    if (path == "__kvfs_stdin") {
        return Kind::ConsoleInput;
    }
    if (path == "__kvfs_stdout") {
        return Kind::ConsoleOutput;
    }
    return path == "__kvfs_stderr" ? Kind::ConsoleError : Kind::HostFile;
}

KVFSFile* newRecord(kv::string_view path) {
    void* memory = kv::malloc(sizeof(KVFSFile));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* file = new (memory) KVFSFile{.kind = kindOf(path)};
    std::copy(path.begin(), path.end(), file->path);
    return file;
}

void freeRecord(KVFSFile* file) {
    if (file->buffer != nullptr) {
        kv::free(file->buffer);
    }
    kv::free(file);
}

bool takeContents(KVFSFile* file, const KvHostFileInfo& stored) {
    if (!file->writable) {
        file->data = stored.data;
    } else if (kv_lua_file_reserve(file, stored.size)) {
        std::copy_n(stored.data, stored.size, file->buffer);
    } else {
        return false;
    }
    file->size = stored.size;
    return true;
}

bool openHostFile(KVFSFile* file, kv::string_view mode) {
    const bool startsEmpty = mode.contains('w');
    const bool updates = mode.contains('+');
    file->append = mode.contains('a');
    file->readable = mode.contains('r') || updates || file->append;
    file->writable = startsEmpty || updates || file->append;

    KvHostFileInfo stored{};
    if (kv_lua_app_stat_file(file->path, &stored) == 0) {
        if (!file->writable) {
            kv_errno = kv::kNoSuchFile;
        }
        return file->writable;
    }
    if (!startsEmpty && stored.size > 0 && !takeContents(file, stored)) {
        return false;
    }
    file->position = file->append ? file->size : 0;
    return true;
}

bool readConsoleLine(KVFSFile* file) {
    if (!kv_lua_readline(file->line, kConsoleReadSize, "", 0)) {
        return false;
    }
    char* end = std::find(file->line, file->line + kConsoleReadSize, '\0');
    *end++ = '\n';
    *end = '\0';
    file->lineLength = static_cast<uint32_t>(end - file->line);
    file->linePosition = 0;
    return true;
}

// Copies as many of the wanted bytes as lie between `position` and `size`, and passes them.
uint32_t deliver(const void* source, uint32_t size, uint32_t& position, uint8_t* out, uint32_t wanted) {
    if (position >= size) {
        return 0;
    }
    const uint32_t count = std::min(wanted, size - position);
    std::copy_n(static_cast<const uint8_t*>(source) + position, count, out);
    position += count;
    return count;
}

// At least one byte, or none at the end of the file.
uint32_t readSome(KVFSFile* file, uint8_t* out, uint32_t wanted) {
    if (file->pushback != KVFSFile::kNoPushback) {
        *out = static_cast<uint8_t>(std::exchange(file->pushback, KVFSFile::kNoPushback));
        return 1;
    }
    if (file->kind != Kind::ConsoleInput) {
        return deliver(file->data, file->size, file->position, out, wanted);
    }
    if (file->linePosition == file->lineLength && !readConsoleLine(file)) {
        return 0;
    }
    return deliver(file->line, file->lineLength, file->linePosition, out, wanted);
}

bool writeToBuffer(KVFSFile* file, const void* bytes, uint32_t count) {
    if (file->append) {
        file->position = file->size;
    }
    uint32_t end = 0;
    if (__builtin_add_overflow(file->position, count, &end)) {
        noteFailure(file, kv::kOutOfMemory);
        return false;
    }
    if (!kv_lua_file_reserve(file, end)) {
        return false;
    }
    if (file->position > file->size) {
        std::fill(file->buffer + file->size, file->buffer + file->position, uint8_t{0});
    }
    __builtin_memcpy(file->buffer + file->position, bytes, count);
    file->position = end;
    file->size = std::max(file->size, end);
    file->dirty = true;
    file->eof = false;
    return true;
}

// The bytes in `count` items; 0 when there are none, or more than memory can hold.
uint32_t byteCount(KVFSFile* file, uint32_t size, uint32_t count) {
    uint32_t bytes = 0;
    if (__builtin_mul_overflow(size, count, &bytes)) {
        noteFailure(file, kv::kOutOfMemory);
        return 0;
    }
    return bytes;
}

std::optional<uint32_t> seekOrigin(const KVFSFile* file, int whence) {
    if (file == nullptr || file->kind != Kind::HostFile) {
        return std::nullopt;
    }
    switch (whence) {
    case kv::kSeekSet:
        return 0;
    case kv::kSeekCurrent:
        return file->position;
    case kv::kSeekEnd:
        return file->size;
    default:
        return std::nullopt;
    }
}

} // namespace

KVFSFile* kvfs_fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || kv::string_view(path).size() > kv::kLongestPath) {
        kv_errno = kv::kInvalidArgument;
        return nullptr;
    }
    KVFSFile* file = newRecord(path);
    if (file == nullptr) {
        kv_errno = kv::kOutOfMemory;
        return nullptr;
    }
    if (file->kind != Kind::HostFile) {
        file->readable = file->kind == Kind::ConsoleInput;
        file->writable = !file->readable;
    } else if (!openHostFile(file, mode)) {
        freeRecord(file);
        return nullptr;
    }
    return file;
}

KVFSFile* kvfs_freopen(const char* path, const char* mode, KVFSFile* file) {
    kvfs_fclose(file);
    return kvfs_fopen(path, mode);
}

int kvfs_fclose(KVFSFile* file) {
    if (file == nullptr) {
        return 0;
    }
    const int result = kvfs_fflush(file);
    freeRecord(file);
    return result;
}

int kvfs_fflush(KVFSFile* file) {
    if (file == nullptr || !file->dirty) {
        return 0;
    }
    if (kv_lua_app_write_file(file->path, file->data, file->size) == 0) {
        noteFailure(file, kv::kIoError);
        return -1;
    }
    file->dirty = false;
    return 0;
}

int kvfs_getc(KVFSFile* file) {
    if (file == nullptr || !file->readable) {
        return kv::kEndOfFile;
    }
    uint8_t byte = 0;
    if (readSome(file, &byte, 1) == 0) {
        file->eof = true;
        return kv::kEndOfFile;
    }
    return byte;
}

int kvfs_ungetc(int c, KVFSFile* file) {
    if (c == kv::kEndOfFile || file == nullptr) {
        return kv::kEndOfFile;
    }
    file->pushback = static_cast<uint8_t>(c);
    file->eof = false;
    return file->pushback;
}

uint32_t kvfs_fread(void* buffer, uint32_t size, uint32_t count, KVFSFile* file) {
    if (buffer == nullptr || file == nullptr || !file->readable) {
        return 0;
    }
    const uint32_t wanted = byteCount(file, size, count);
    for (uint32_t done = 0; done < wanted;) {
        const uint32_t more = readSome(file, static_cast<uint8_t*>(buffer) + done, wanted - done);
        if (more == 0) {
            file->eof = true;
            return done / size;
        }
        done += more;
    }
    return wanted == 0 ? 0 : count;
}

uint32_t kvfs_fwrite(const void* buffer, uint32_t size, uint32_t count, KVFSFile* file) {
    if (buffer == nullptr || file == nullptr || !file->writable) {
        return 0;
    }
    const uint32_t bytes = byteCount(file, size, count);
    if (bytes == 0) {
        return 0;
    }
    if (file->kind == Kind::HostFile) {
        return writeToBuffer(file, buffer, bytes) ? count : 0;
    }
    kv_lua_write(buffer, bytes);
    file->position += bytes;
    return count;
}

bool kv_lua_file_reserve(KVFSFile* file, uint32_t needed) {
    if (needed <= file->capacity) {
        return true;
    }
    uint32_t capacity = std::max(file->capacity, kFirstCapacity);
    while (capacity < needed && capacity < kLargestCapacity) {
        capacity *= 2;
    }
    void* moved = capacity < needed ? nullptr : kv::realloc(file->buffer, capacity);
    if (moved == nullptr) {
        noteFailure(file, kv::kOutOfMemory);
        return false;
    }
    file->data = file->buffer = static_cast<uint8_t*>(moved);
    file->capacity = capacity;
    return true;
}

int kvfs_fseek(KVFSFile* file, int32_t offset, int whence) {
    const std::optional<uint32_t> origin = seekOrigin(file, whence);
    int32_t target = 0;
    if (!origin || __builtin_add_overflow(*origin, offset, &target) || target < 0) {
        noteFailure(file, kv::kInvalidArgument);
        return -1;
    }
    file->position = static_cast<uint32_t>(target);
    file->eof = file->position >= file->size;
    file->pushback = KVFSFile::kNoPushback;
    return 0;
}

int32_t kvfs_ftell(KVFSFile* file) {
    if (file == nullptr) {
        kv_errno = kv::kInvalidArgument;
        return -1;
    }
    return static_cast<int32_t>(file->position);
}

int kvfs_feof(KVFSFile* file) {
    return file != nullptr && file->eof;
}

int kvfs_ferror(KVFSFile* file) {
    return file != nullptr && file->error;
}

void kvfs_clearerr(KVFSFile* file) {
    if (file != nullptr) {
        file->eof = false;
        file->error = false;
        file->pushback = KVFSFile::kNoPushback;
    }
}
