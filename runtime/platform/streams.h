// File streams over the whole-file layer, and a stream that builds a string. A stream is good when its
// last block read, write or seek fully succeeded; a failure does not block the next one. Written bytes reach
// the store only on `flush` or `close`, so those two are what tell a writer whether its data is safe.
#pragma once

#include "runtime/numbers/number_text.h"
#include "runtime/platform/file.h"
#include "runtime/support/string.h"
#include "runtime/support/string_view.h"

#include <cstddef>
#include <cstdint>

namespace kv {

namespace ios {

using openmode = unsigned;

inline constexpr openmode in = 1;
inline constexpr openmode out = 2;
inline constexpr openmode binary = 4;
inline constexpr openmode app = 8;
inline constexpr openmode trunc = 16;

} // namespace ios

// The file part of a stream, which the input and output sides of an `fstream` share.
class basic_file {
public:
    basic_file(const basic_file&) = delete;
    basic_file& operator=(const basic_file&) = delete;

    bool is_open() const { return file_ != nullptr; }
    bool good() const { return good_; }
    explicit operator bool() const { return good_; }

    // The number of bytes that the last block read delivered.
    long long gcount() const { return count_; }

    // Makes an open stream good again.
    void clear();

    // False when the store refused the write-back. Closing a closed stream succeeds.
    bool close();

    // These three return `good()`. The offset is taken as 32 bits.
    bool read_bytes(char* buffer, long long count);
    bool write_bytes(const char* data, long long count);
    bool seek_get(long long offset, int whence);

    // The position, or -1 without a file.
    long long tell_get();

    // The length of the file, with the position back at its start; -1 when it cannot seek.
    long long measure();

    // The number of stored bytes from the position on; 0 for the console.
    uint32_t remaining() const;

    // Up to `limit` bytes from the position on. Memory is taken for what is there, not for the limit.
    string read_text(uint64_t limit = UINT64_MAX);

protected:
    basic_file() = default;
    ~basic_file() { close(); }

    // A path that holds a NUL names no file.
    void open(string_view path, ios::openmode mode);

    KVFSFile* file_ = nullptr;
    bool good_ = false;
    long long count_ = 0;
};

class istream : public virtual basic_file {
public:
    // Reads up to a line feed and drops every carriage return. False when the file has no more bytes.
    bool getline_into(string& line);

    basic_file& rdbuf() { return *this; }
};

class ostream : public virtual basic_file {
public:
    ostream& operator<<(string_view text);

    // False when the store refused the write-back; the changes then wait for the next one.
    bool flush();
};

class ifstream : public istream {
public:
    explicit ifstream(string_view path, ios::openmode mode = ios::in) { open(path, mode | ios::in); }
};

class ofstream : public ostream {
public:
    explicit ofstream(string_view path, ios::openmode mode = ios::out) { open(path, mode | ios::out); }
};

class fstream : public istream, public ostream {
public:
    explicit fstream(string_view path, ios::openmode mode = ios::in | ios::out) { open(path, mode); }
};

class ostringstream {
public:
    ostringstream& operator<<(string_view text);
    ostringstream& operator<<(const char* text) { return *this << string_view(text); }
    ostringstream& operator<<(char c) { return *this << string_view(&c, 1); }
    ostringstream& operator<<(double value) { return *this << to_string(value); }

    template <WholeNumber Integer>
    ostringstream& operator<<(Integer value) {
        return *this << DecimalText(value).view();
    }

    // "0x" and the address in lower-case hexadecimal.
    ostringstream& operator<<(const void* pointer);

    // The rest of the file.
    ostringstream& operator<<(basic_file& file) { return *this << file.read_text(); }

    const string& str() const { return text_; }

private:
    string text_;
};

} // namespace kv
