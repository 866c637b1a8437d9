// Reading and writing the files that hold programs, each in one piece. Every language words its own
// complaints: a failure throws a `runtime_error` of the matching text followed by the path.
#pragma once

#include "runtime/support/little_endian.h"
#include "runtime/support/string.h"

#include <optional>

namespace kv {

struct ReadComplaints {
    const char* cannotOpen;
    const char* cannotSize;
    const char* cannotRead;
};

struct WriteComplaints {
    const char* cannotOpen;
    const char* cannotWrite; // also when the store refuses the file
};

// Empty when the file cannot be opened.
std::optional<string> readWholeFile(const string& path);

Bytes readImageFile(const string& path, const ReadComplaints& complaints);
void writeImageFile(const string& path, const Bytes& image, const WriteComplaints& complaints);

} // namespace kv
