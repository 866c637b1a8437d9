// The error number of the file layer and of the number conversions. A failure sets it; nothing clears it.
#pragma once

inline constinit int kv_errno = 0;

namespace kv {

enum ErrorNumber : int {
    kNoError = 0,
    kNoSuchFile = 2,
    kIoError = 5,
    kBadFileDescriptor = 9,
    kOutOfMemory = 12,
    kPermissionDenied = 13,
    kFileExists = 17,
    kInvalidArgument = 22,
    kOutOfRange = 34,
};

const char* strerror(int code);

} // namespace kv
