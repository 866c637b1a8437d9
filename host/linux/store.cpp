#include "host/linux/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace host {
namespace {

std::optional<fs::path> realPathOf(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    return error ? std::nullopt : std::optional(real);
}

bool climbsOut(const fs::path& relative) {
    const fs::path normal = relative.lexically_normal();
    return !normal.empty() && *normal.begin() == "..";
}

std::optional<std::string> readWhole(const fs::path& path) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error || size > UINT32_MAX) {
        return std::nullopt;
    }
    // Read with the system's own calls: a C++ stream would set up the whole of the library's locale
    // machinery at the first file, and keep its code resident for the rest of the run.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    std::string bytes(size, '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    ::close(file);
    if (filled != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

bool writeWhole(int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// The permissions for a file written at `path`; nothing when what lies there is not ours to replace.
std::optional<mode_t> modeForWriting(const fs::path& path) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) != 0) {
        const mode_t mask = umask(0);
        umask(mask);
        return DEFFILEMODE & ~mask;
    }
    if (!S_ISREG(existing.st_mode) || access(path.c_str(), W_OK) != 0) {
        return std::nullopt;
    }
    return existing.st_mode & ACCESSPERMS;
}

bool replaceAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
    std::string draft = path.parent_path() / ".korvel-XXXXXX";
    const int file = mkstemp(draft.data());
    if (file < 0) {
        return false;
    }
    const bool filled = writeWhole(file, bytes) && fchmod(file, mode) == 0;
    if (close(file) == 0 && filled && rename(draft.c_str(), path.c_str()) == 0) {
        return true;
    }
    unlink(draft.c_str());
    return false;
}

} // namespace

Store::Store(const Path& directory, std::pmr::memory_resource* memory)
    : root(realPathOf(directory).value_or("")), memory(memory) {
    if (!fs::is_directory(root)) {
        throw std::runtime_error("the store '" + directory.string() + "' is not a directory");
    }
}

std::optional<std::string_view> Store::read(std::string_view name) {
    const auto path = findTarget(name);
    const auto bytes = path ? readWhole(*path) : std::nullopt;
    return bytes ? std::optional(keep(*path, *bytes)) : std::nullopt;
}

bool Store::write(std::string_view name, std::string_view bytes) {
    const auto path = findTarget(name);
    const auto mode = path ? modeForWriting(*path) : std::nullopt;
    return mode && replaceAtomically(*path, bytes, *mode);
}

bool Store::remove(std::string_view name) {
    std::error_code error;
    const auto entry = findEntry(name);
    const auto target = findTarget(name);
    return entry && target && fs::is_regular_file(*target, error) && fs::remove(*entry, error);
}

bool Store::contains(const Path& realPath) const {
    return !climbsOut(realPath.lexically_relative(root));
}

// Where `name` is, or would be, listed: in a real directory of the store, though it may itself be a link.
std::optional<Store::Path> Store::findEntry(std::string_view name) const {
    const Path relative = Path(name).relative_path();
    if (climbsOut(relative)) {
        return std::nullopt;
    }
    const auto directory = realPathOf(root / relative.parent_path());
    if (!directory || !contains(*directory)) {
        return std::nullopt;
    }
    return *directory / relative.filename();
}

std::optional<Store::Path> Store::findTarget(std::string_view name) const {
    std::error_code error;
    const auto entry = findEntry(name);
    if (!entry || !fs::is_symlink(*entry, error)) {
        return entry;
    }
    const auto target = realPathOf(*entry);
    return target && contains(*target) ? target : std::nullopt;
}

// A file that is unchanged, or has only grown, shares its last snapshot, so that a script which appends to a
// file again and again does not leave a copy behind each time.
std::string_view Store::keep(const Path& path, std::string_view bytes) {
    Snapshot*& snapshot = latest[path];
    const bool continues = snapshot && bytes.starts_with({snapshot->data(), snapshot->size()});
    if (!continues || bytes.size() > snapshot->capacity()) {
        snapshot = &snapshots.emplace_back(memory);
        snapshot->reserve(std::max<size_t>(1, continues ? 2 * bytes.size() : bytes.size()));
    }
    snapshot->insert(snapshot->end(), bytes.begin() + snapshot->size(), bytes.end());
    return {snapshot->data(), bytes.size()};
}

} // namespace host
