// The KLBC file: a magic, a version, the chunk's name and its source text. Compiling only proves that the
// source parses, and running an image parses it again, so no image can hold anything that source could not.
#include "korvellua/runtime/interpreter.h"
#include "runtime/platform/program_files.h"
#include "runtime/support/little_endian.h"

namespace korvel::lua {
namespace {

constexpr kv::string_view kBytecodeMagic = "KLBC";
constexpr uint32_t kBytecodeVersion = 1;

constexpr kv::ReadComplaints kReadComplaints = {
    .cannotOpen = "failed to open file: ",
    .cannotSize = "failed to size file: ",
    .cannotRead = "failed to read file: ",
};
constexpr kv::WriteComplaints kWriteComplaints = {
    .cannotOpen = "failed to open file for writing: ",
    .cannotWrite = "failed to write file: ",
};

struct StoredChunk {
    kv::string name;
    kv::string source;
};

// The fixed part is 8 bytes, four of magic and four of version; anything shorter is refused before
// the reader starts. The two strings that follow are checked by the reader as it goes.
StoredChunk readImage(const kv::Bytes& image) {
    if (image.size() < kBytecodeMagic.size() + sizeof kBytecodeVersion) {
        throw kv::runtime_error("bytecode file is too small");
    }
    kv::ByteReader reader(image, "bytecode is truncated", "bytecode string exceeds file size");
    if (reader.readBytes(kBytecodeMagic.size()) != kBytecodeMagic) {
        throw kv::runtime_error("invalid KorvelLua bytecode header");
    }
    if (reader.readPrimitive<uint32_t>() != kBytecodeVersion) {
        throw kv::runtime_error("unsupported KorvelLua bytecode version");
    }
    // Braces evaluate from left to right, so the name is read before the source, in the order
    // `compileScript` writes them.
    return {reader.readString(), reader.readString()};
}

} // namespace

// The parse is run only for its errors, which leave as exceptions before a byte is written. The
// fields must stay in the order `readImage` expects, and a change of layout needs a new
// kBytecodeVersion.
LuaBytecode LuaVM::compileScript(const kv::string& source, const kv::string& chunkName) {
    impl->parseScript(source, chunkName);
    LuaBytecode bytecode;
    kv::writeBytes(bytecode.bytes, kBytecodeMagic.data(), kBytecodeMagic.size());
    kv::writeU32(bytecode.bytes, kBytecodeVersion);
    kv::writeString(bytecode.bytes, chunkName);
    kv::writeString(bytecode.bytes, source);
    return bytecode;
}

// The script is compiled before `writeImageFile` is entered, so a source that does not parse
// leaves an existing output file untouched. Errors of parsing and of writing both end as false,
// and `error` may be null if the text is not wanted.
bool LuaVM::writeBytecodeFile(const kv::string& source, const kv::string& outputPath,
                              const kv::string& chunkName, kv::string* error) {
    try {
        kv::writeImageFile(outputPath, compileScript(source, chunkName).bytes, kWriteComplaints);
        return true;
    } catch (const kv::exception& failure) {
        if (error) {
            *error = failure.what();
        }
        return false;
    }
}

// The stored name is passed on as the chunk name, so the script runs under the name it was
// compiled with. A malformed image becomes a failed result, not an exception.
LuaResult LuaVM::runBytecode(const LuaBytecode& bytecode) {
    try {
        const StoredChunk chunk = readImage(bytecode.bytes);
        return runScriptString(chunk.source, chunk.name);
    } catch (const kv::exception& failure) {
        return Impl::makeFailure(failure);
    }
}

// The catch here is for reading the file; `runBytecode` already turns its own failures into
// results.
LuaResult LuaVM::runBytecodeFile(const kv::string& path) {
    try {
        return runBytecode({kv::readImageFile(path, kReadComplaints)});
    } catch (const kv::exception& failure) {
        return Impl::makeFailure(failure);
    }
}

LuaResult LuaVM::runScriptFromBytecodeFile(const kv::string& path) {
    return runBytecodeFile(path);
}

} // namespace korvel::lua
