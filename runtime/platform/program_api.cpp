#include "runtime/platform/program_api.h"

#include "runtime/platform/host_slot.h"

using kv::detail::hostFunction;

int kv_lua_app_stat_file(const char* path, KvHostFileInfo* info) {
    const auto statFile = hostFunction<kv_program_api::StatFile>(kv_program_api_block.stat_file);
    return statFile ? statFile(path, info) : 0;
}

int kv_lua_app_write_file(const char* path, const void* data, uint32_t size) {
    const auto writeFile = hostFunction<kv_program_api::WriteFile>(kv_program_api_block.write_file);
    return writeFile ? writeFile(path, data, size) : 0;
}

int kv_lua_app_delete_file(const char* path) {
    const auto deleteFile = hostFunction<kv_program_api::DeleteFile>(kv_program_api_block.delete_file);
    return deleteFile ? deleteFile(path) : 0;
}
