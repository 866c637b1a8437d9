// The operations on stored files as wholes, which need no open file.
#include "runtime/platform/file.h"
#include "runtime/platform/memory.h"
#include "runtime/support/string_view.h"

#include <algorithm>

namespace {

int failWith(kv::ErrorNumber code) {
    kv_errno = code;
    return -1;
}

// Whether `to` is another name of the file that `from` named when the host handed out `stored`. Only the
// host knows which of its names are one file, and what it shows of that is where it keeps a file's bytes:
// in one place, whichever name they are asked for by. Should a host ever keep two files in one place, the
// rename leaves both as they were, which loses nothing.
bool namesTheSameFile(const char* from, const KvHostFileInfo& stored, const char* to) {
    KvHostFileInfo target{};
    return kv::string_view(from) == to || (stored.data != nullptr && kv_lua_app_stat_file(to, &target) != 0 &&
                                           target.data == stored.data && target.size == stored.size);
}

} // namespace

int kvfs_remove(const char* path) {
    if (path == nullptr) {
        return failWith(kv::kInvalidArgument);
    }
    return kv_lua_app_delete_file(path) != 0 ? 0 : failWith(kv::kIoError);
}

int kvfs_rename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) {
        return failWith(kv::kInvalidArgument);
    }
    KvHostFileInfo stored{};
    if (kv_lua_app_stat_file(from, &stored) == 0) {
        return failWith(kv::kNoSuchFile);
    }
    if (namesTheSameFile(from, stored, to)) {
        return 0;
    }
    if (kv_lua_app_write_file(to, stored.data, stored.size) == 0) {
        return failWith(kv::kIoError);
    }
    return kvfs_remove(from);
}

bool kvfs_read_entire_file(const char* path, void** data, uint32_t* size) {
    KvHostFileInfo stored{};
    if (path == nullptr || data == nullptr || size == nullptr || kv_lua_app_stat_file(path, &stored) == 0) {
        return false;
    }
    auto* copy = static_cast<uint8_t*>(kv::malloc(std::max<uint32_t>(stored.size, 1)));
    if (copy == nullptr) {
        return false;
    }
    std::copy_n(stored.data, stored.size, copy);
    *data = copy;
    *size = stored.size;
    return true;
}

bool kvfs_write_entire_file(const char* path, const void* data, uint32_t size) {
    return path != nullptr && (data != nullptr || size == 0) && kv_lua_app_write_file(path, data, size) != 0;
}
