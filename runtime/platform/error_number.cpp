#include "runtime/platform/error_number.h"

namespace kv {

const char* strerror(int code) {
    switch (code) {
    case kNoError:
        return "ok";
    case kNoSuchFile:
        return "no such file";
    case kIoError:
        return "i/o error";
    case kBadFileDescriptor:
        return "bad file descriptor";
    case kOutOfMemory:
        return "out of memory";
    case kPermissionDenied:
        return "permission denied";
    case kFileExists:
        return "file exists";
    case kInvalidArgument:
        return "invalid argument";
    default:
        return "error";
    }
}

} // namespace kv
