#include "runtime/platform/program_files.h"

#include "runtime/platform/streams.h"
#include "runtime/support/exception.h"

namespace kv {
namespace {

void require(bool succeeded, const char* complaint, const string& path) {
    if (!succeeded) {
        throw runtime_error(complaint + path);
    }
}

} // namespace

std::optional<string> readWholeFile(const string& path) {
    ifstream file(path, ios::binary);
    return file.is_open() ? std::optional(file.read_text()) : std::nullopt;
}

Bytes readImageFile(const string& path, const ReadComplaints& complaints) {
    ifstream file(path, ios::binary);
    require(file.is_open(), complaints.cannotOpen, path);
    const long long size = file.measure();
    require(size >= 0, complaints.cannotSize, path);
    Bytes image(static_cast<size_t>(size));
    require(file.read_bytes(reinterpret_cast<char*>(image.data()), size), complaints.cannotRead, path);
    return image;
}

void writeImageFile(const string& path, const Bytes& image, const WriteComplaints& complaints) {
    ofstream file(path, ios::binary);
    require(file.is_open(), complaints.cannotOpen, path);
    const auto* bytes = reinterpret_cast<const char*>(image.data());
    require(file.write_bytes(bytes, static_cast<long long>(image.size())) && file.close(),
            complaints.cannotWrite, path);
}

} // namespace kv
