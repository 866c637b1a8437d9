// The life of an interpreter, and the ways to run a chunk on it. All of them end in a KNBC image.
#include "korvelnoxa/frontend/bytecode_file.h"
#include "korvelnoxa/frontend/compiler.h"
#include "korvelnoxa/frontend/finalize.h"
#include "korvelnoxa/runtime/interpreter.h"
#include "korvelnoxa/runtime/machine.h"
#include "runtime/platform/program_files.h"

namespace korvel::ruby {
namespace {

constinit uint64_t gLastInterpreterId = kNoInterpreter;

constexpr kv::WriteComplaints kWriteComplaints = {
    .cannotOpen = "unable to open bytecode output file: ",
    .cannotWrite = "unable to write bytecode output file: ",
};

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
        kv::writeImageFile(outputPath, compileScript(source, chunkName).bytes, kWriteComplaints);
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
    const std::optional<kv::string> source = kv::readWholeFile(path);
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
    const std::optional<kv::string> image = kv::readWholeFile(path);
    if (!image) {
        return {false, nullptr, "unable to open bytecode file: " + path};
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(image->data());
    return runBytecode({{bytes, bytes + image->size()}});
}

} // namespace korvel::ruby
