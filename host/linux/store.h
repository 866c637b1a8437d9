// A directory as a KorvelBoot file store. A leading "/" names the directory itself, and no path leads out of
// it. A program never says when it has done with the bytes of a file, so whatever `read` has handed out
// stays in memory for as long as the store does. The bytes of an unchanged file are handed out from one
// place by whichever of its names they are asked for, which is how a program tells that two names are one
// file.
#pragma once

#include <filesystem>
#include <list>
#include <map>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

class Store {
public:
    // Throws std::runtime_error unless `directory` is one. The bytes of files are kept in `memory`.
    explicit Store(const std::filesystem::path& directory,
                   std::pmr::memory_resource* memory = std::pmr::new_delete_resource());

    std::optional<std::string_view> read(std::string_view name);
    bool write(std::string_view name, std::string_view bytes);
    bool remove(std::string_view name);

private:
    using Path = std::filesystem::path;
    using Snapshot = std::pmr::vector<char>;

    bool contains(const Path& realPath) const;
    std::optional<Path> findEntry(std::string_view name) const;
    std::optional<Path> findTarget(std::string_view name) const;
    std::string_view keep(const Path& path, std::string_view bytes);

    Path root;
    std::pmr::memory_resource* memory;
    std::list<Snapshot> snapshots;
    std::map<Path, Snapshot*> latest;
};

} // namespace host
