// The KLBC file: a magic, a version, the chunk's name and its source text. Compiling only proves that the
// source parses, and running an image parses it again, so no image can hold anything that source could not.
#include "korvellua/runtime/interpreter.h"
#include "runtime/support/little_endian.h"

namespace korvel::lua {
namespace {

constexpr kv::string_view kBytecodeMagic = "KLBC";
constexpr uint32_t kBytecodeVersion = 1;

struct StoredChunk {
    kv::string name;
    kv::string source;
};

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
    return {reader.readString(), reader.readString()};
}

void writeImageFile(const kv::string& path, const kv::Bytes& image) {
    kv::ofstream file(path, kv::ios::binary);
    if (!file) {
        throw kv::runtime_error("failed to open file for writing: " + path);
    }
    if (!file.write_bytes(reinterpret_cast<const char*>(image.data()),
                          static_cast<long long>(image.size())) ||
        !file.close()) {
        throw kv::runtime_error("failed to write file: " + path);
    }
}

kv::Bytes readImageFile(const kv::string& path) {
    kv::ifstream file(path, kv::ios::binary);
    if (!file) {
        throw kv::runtime_error("failed to open file: " + path);
    }
    const long long size = file.measure();
    if (size < 0) {
        throw kv::runtime_error("failed to size file: " + path);
    }
    kv::Bytes image(static_cast<size_t>(size));
    if (size > 0 && !file.read_bytes(reinterpret_cast<char*>(image.data()), size)) {
        throw kv::runtime_error("failed to read file: " + path);
    }
    return image;
}

} // namespace

LuaBytecode LuaVM::compileScript(const kv::string& source, const kv::string& chunkName) {
    impl->parseScript(source, chunkName);
    LuaBytecode bytecode;
    kv::writeBytes(bytecode.bytes, kBytecodeMagic.data(), kBytecodeMagic.size());
    kv::writeU32(bytecode.bytes, kBytecodeVersion);
    kv::writeString(bytecode.bytes, chunkName);
    kv::writeString(bytecode.bytes, source);
    return bytecode;
}

bool LuaVM::writeBytecodeFile(const kv::string& source, const kv::string& outputPath,
                              const kv::string& chunkName, kv::string* error) {
    try {
        writeImageFile(outputPath, compileScript(source, chunkName).bytes);
        return true;
    } catch (const kv::exception& failure) {
        if (error) {
            *error = failure.what();
        }
        return false;
    }
}

LuaResult LuaVM::runBytecode(const LuaBytecode& bytecode) {
    try {
        const StoredChunk chunk = readImage(bytecode.bytes);
        return runScriptString(chunk.source, chunk.name);
    } catch (const kv::exception& failure) {
        return Impl::makeFailure(failure);
    }
}

LuaResult LuaVM::runBytecodeFile(const kv::string& path) {
    try {
        return runBytecode({readImageFile(path)});
    } catch (const kv::exception& failure) {
        return Impl::makeFailure(failure);
    }
}

LuaResult LuaVM::runScriptFromBytecodeFile(const kv::string& path) {
    return runBytecodeFile(path);
}

} // namespace korvel::lua
