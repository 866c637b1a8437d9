// The life of an interpreter, and the ways to run a chunk on it. All of them end in a KNBC image.
#include "korvelnoxa/frontend/bytecode_file.h"
#include "korvelnoxa/frontend/compiler.h"
#include "korvelnoxa/frontend/finalize.h"
#include "korvelnoxa/runtime/interpreter.h"
#include "korvelnoxa/runtime/machine.h"
#include "runtime/platform/streams.h"

namespace korvel::ruby {
namespace {

constinit uint64_t gLastInterpreterId = kNoInterpreter;

std::optional<kv::string> readFile(const kv::string& path) {
    kv::ifstream file(path, kv::ios::binary);
    return file.is_open() ? std::optional(file.read_text()) : std::nullopt;
}

void writeFile(const kv::string& path, const RubyBytecode& bytecode) {
    kv::ofstream file(path, kv::ios::binary);
    if (!file.is_open()) {
        fail("unable to open bytecode output file: " + path);
    }
    const auto* bytes = reinterpret_cast<const char*>(bytecode.bytes.data());
    if (!file.write_bytes(bytes, static_cast<long long>(bytecode.bytes.size())) || !file.close()) {
        fail("unable to write bytecode output file: " + path);
    }
}

} // namespace

RubyVM::Impl::Impl() : id(++gLastInterpreterId) {
    bindDefaults();
}

RubyVM::Impl::~Impl() = default;

RubyBytecode RubyVM::Impl::compileScript(const kv::string& source, const kv::string& chunkName) {
    Program program = compileProgram(tokenize(source, chunkName), chunkName);
    finalizeProgramMetadata(program);
    return serializeProgram(program);
}

bool RubyVM::Impl::writeBytecodeFile(const kv::string& source, const kv::string& outputPath,
                                     const kv::string& chunkName, kv::string* error) {
    try {
        writeFile(outputPath, compileScript(source, chunkName));
        return true;
    } catch (const kv::exception& failure) {
        if (error) {
            *error = failure.what();
        }
        return false;
    }
}

RubyResult RubyVM::Impl::runScriptString(const kv::string& source, const kv::string& chunkName) {
    try {
        return runBytecode(compileScript(source, chunkName));
    } catch (const kv::exception& failure) {
        return failedResult(failure.what());
    }
}

RubyResult RubyVM::Impl::runScriptFile(const kv::string& path) {
    const std::optional<kv::string> source = readFile(path);
    if (!source) {
        return {false, nullptr, kUnableToOpenScript + path};
    }
    return runScriptString(*source, path);
}

RubyResult RubyVM::Impl::runBytecode(const RubyBytecode& bytecode) {
    try {
        const auto program = kv::make_shared<Program>(deserializeProgram(bytecode));
        return {true, executeFunction(program, kMainFunction, nullptr, 0), {}};
    } catch (const kv::exception& failure) {
        return failedResult(failure.what());
    }
}

RubyResult RubyVM::Impl::runBytecodeFile(const kv::string& path) {
    const std::optional<kv::string> image = readFile(path);
    if (!image) {
        return {false, nullptr, "unable to open bytecode file: " + path};
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(image->data());
    return runBytecode({{bytes, bytes + image->size()}});
}

} // namespace korvel::ruby
