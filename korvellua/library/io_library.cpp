// The `io` table, and the methods of files and console streams. What goes wrong with a file is not raised but
// returned, as nil and a message, and never stands in the way of the next call.
#include "korvellua/library/library.h"
#include "runtime/platform/console.h"

namespace korvel::lua {
namespace {

LibraryBody ioOpen, ioWrite;
LibraryBody fileRead, fileWrite, fileSeek, fileClose;
LibraryBody streamWrite;

constexpr LibraryFunction kIoFunctions[] = {
    {"io.open", 1, 2, ioOpen},
    {"io.write", 1, kUnbounded, ioWrite},
};

constexpr LibraryFunction kFileMethods[] = {
    {"file:read", 1, 2, fileRead},
    {"file:write", 2, kUnbounded, fileWrite},
    {"file:seek", 1, 3, fileSeek},
    {"file:close", 1, 1, fileClose},
};

constexpr LibraryFunction kStreamMethods[] = {
    {"stream:write", 2, kUnbounded, streamWrite},
};

MultiValue refusal(const kv::string& message) {
    return {Value(), message};
}

// The console takes only whole lines, so each write ends one.
void writeToConsole(ValueSpan values) {
    for (const Value& value : values) {
        writeKorvelBootText(value.toString());
    }
    kv_lua_flush_output();
}

// A letter counts wherever it stands, and "+" means nothing.
kv::ios::openmode openModeOf(const kv::string& letters) {
    const auto when = [&](char letter, kv::ios::openmode bits) {
        return letters.contains(letter) ? bits : 0;
    };
    const kv::ios::openmode access = when('r', kv::ios::in) | when('w', kv::ios::out | kv::ios::trunc) |
                                     when('a', kv::ios::out | kv::ios::app);
    return (access != 0 ? access : kv::ios::in) | when('b', kv::ios::binary);
}

MultiValue ioOpen(const Call& call) {
    const kv::string& path = call.requireString(0);
    const kv::ios::openmode mode = openModeOf(call.has(1) ? call.requireString(1) : "r");
    auto object = kv::make_shared<NativeObject>();
    object->file = kv::make_shared<kv::fstream>(path, mode);
    if (!object->file->good()) {
        return refusal("failed to open file: " + path);
    }
    object->readable = (mode & kv::ios::in) != 0;
    object->writable = (mode & kv::ios::out) != 0;
    object->name = path;
    if (object->writable) {
        call.interpreter.watchFile(object->file);
    }
    return {std::move(object)};
}

MultiValue ioWrite(const Call& call) {
    writeToConsole(call.arguments);
    return {true};
}

kv::fstream& requireFile(const Call& call) {
    kv::fstream& file = *call.requireUserData(0, NativeObject::Kind::File).file;
    file.clear();
    return file;
}

MultiValue fileRead(const Call& call) {
    kv::fstream& file = requireFile(call);
    if (!file.is_open()) {
        return Value();
    }
    if (call.has(1) && call[1].isString() && call[1].string() == "*a") {
        requireStringFits(call.line, file.remaining());
        return {file.read_text()};
    }
    const long long count = call.requireInteger(1);
    if (count <= 0) {
        return {kv::string()};
    }
    requireStringFits(call.line, std::min<long long>(count, file.remaining()));
    kv::string bytes = file.read_text(static_cast<uint64_t>(count));
    return bytes.empty() ? Value() : Value(std::move(bytes));
}

MultiValue fileWrite(const Call& call) {
    kv::fstream& file = requireFile(call);
    if (!file.is_open()) {
        return refusal("file is not open");
    }
    for (const Value& value : call.arguments.subspan(1)) {
        if (!(file << value.toString())) {
            return refusal("failed to write file");
        }
    }
    return call[0];
}

std::optional<kv::Whence> whenceNamed(const kv::string& name) {
    if (name == "set") {
        return kv::kSeekSet;
    }
    if (name == "cur") {
        return kv::kSeekCurrent;
    }
    return name == "end" ? std::optional(kv::kSeekEnd) : std::nullopt;
}

MultiValue fileSeek(const Call& call) {
    kv::fstream& file = requireFile(call);
    if (!file.is_open()) {
        return refusal("file is not open");
    }
    const auto whence = call.has(1) ? whenceNamed(call.requireString(1)) : kv::kSeekCurrent;
    const long long offset = call.integerOr(2, 0);
    if (!whence) {
        return refusal("invalid seek mode");
    }
    // A stream would cut a wider offset to 32 bits, and land somewhere else.
    if (!std::in_range<int32_t>(offset) || !file.seek_get(offset, *whence)) {
        return refusal("seek failed");
    }
    return {file.tell_get()};
}

MultiValue fileClose(const Call& call) {
    if (!requireFile(call).close()) {
        return refusal("failed to write file");
    }
    return {true};
}

MultiValue streamWrite(const Call& call) {
    call.requireUserData(0, NativeObject::Kind::ConsoleStream);
    writeToConsole(call.arguments.subspan(1));
    return call[0];
}

} // namespace

Library ioLibrary() {
    return kIoFunctions;
}

Value nativeObjectField(const NativeObject& object, const kv::string& name) {
    const bool isFile = object.kind == NativeObject::Kind::File;
    for (const LibraryFunction& method : isFile ? Library(kFileMethods) : Library(kStreamMethods)) {
        if (name == method.field()) {
            return method.makeFunction(isFile ? method.name : kv::concat({object.name, ":", name}));
        }
    }
    return {};
}

} // namespace korvel::lua
