#include "runtime/platform/streams.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kv {

namespace {

constexpr uint32_t kBlockSize = 512;

// The binary bit makes no difference to the file layer.
const char* modeLetters(ios::openmode mode) {
    const bool appends = (mode & ios::app) != 0;
    if ((mode & ios::out) == 0) {
        return "r";
    }
    if ((mode & ios::in) == 0) {
        return appends ? "a" : "w";
    }
    return appends ? "a+" : (mode & ios::trunc) != 0 ? "w+" : "r+";
}

uint32_t clampedCount(long long count) {
    return static_cast<uint32_t>(std::clamp<long long>(count, 0, UINT32_MAX));
}

} // namespace

void basic_file::open(string_view path, ios::openmode mode) {
    if (path.contains('\0')) {
        kv_errno = kInvalidArgument;
        return;
    }
    file_ = kvfs_fopen(string(path).c_str(), modeLetters(mode));
    good_ = is_open();
}

void basic_file::clear() {
    good_ = is_open();
    kvfs_clearerr(file_);
}

bool basic_file::close() {
    good_ = false;
    count_ = 0;
    return kvfs_fclose(std::exchange(file_, nullptr)) == 0;
}

bool basic_file::read_bytes(char* buffer, long long count) {
    count_ = kvfs_fread(buffer, 1, clampedCount(count), file_);
    return good_ = is_open() && count_ == count;
}

bool basic_file::write_bytes(const char* data, long long count) {
    return good_ = is_open() && kvfs_fwrite(data, 1, clampedCount(count), file_) == count;
}

bool basic_file::seek_get(long long offset, int whence) {
    return good_ = kvfs_fseek(file_, static_cast<int32_t>(offset), whence) == 0;
}

long long basic_file::tell_get() {
    return kvfs_ftell(file_);
}

long long basic_file::measure() {
    if (!seek_get(0, kSeekEnd)) {
        return -1;
    }
    const long long length = tell_get();
    seek_get(0, kSeekSet);
    return length;
}

uint32_t basic_file::remaining() const {
    return is_open() ? file_->size - std::min(file_->position, file_->size) : 0;
}

string basic_file::read_text(uint64_t limit) {
    string text;
    char block[kBlockSize];
    uint32_t delivered = 0;
    do {
        const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(limit - text.size(), kBlockSize));
        delivered = kvfs_fread(block, 1, wanted, file_);
        text.append(block, delivered);
    } while (delivered == kBlockSize);
    return text;
}

bool istream::getline_into(string& line) {
    line.clear();
    for (int c; (c = kvfs_getc(file_)) != '\n';) {
        if (c == kEndOfFile) {
            return !line.empty();
        }
        if (c != '\r') {
            line.push_back(static_cast<char>(c));
        }
    }
    return true;
}

ostream& ostream::operator<<(string_view text) {
    write_bytes(text.data(), static_cast<long long>(text.size()));
    return *this;
}

bool ostream::flush() {
    return kvfs_fflush(file_) == 0;
}

ostringstream& ostringstream::operator<<(string_view text) {
    text_.append(text);
    return *this;
}

ostringstream& ostringstream::operator<<(const void* pointer) {
    char digits[2 * sizeof pointer];
    const char* end = to_chars(digits, std::end(digits), reinterpret_cast<uintptr_t>(pointer), 16).ptr;
    return *this << "0x" << string_view(digits, static_cast<size_t>(end - digits));
}

} // namespace kv
