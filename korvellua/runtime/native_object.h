// What a userdata value refers to: a file that `io.open` opened, or one of the two console streams. A file is
// closed, and so written back, when the last value that refers to it goes.
#pragma once

#include "korvellua/runtime/value.h"
#include "runtime/platform/streams.h"

namespace korvel::lua {

struct NativeObject {
    enum class Kind : uint8_t { File, ConsoleStream };

    Kind kind = Kind::File;
    kv::shared_ptr<kv::fstream> file;
    uint32_t handle = 0; // of a console stream; both write to the one console
    bool readable = false;
    bool writable = false;
    kv::string name;
};

// A new function value for the object's method of that name, or nil.
Value nativeObjectField(const NativeObject& object, const kv::string& name);

} // namespace korvel::lua
