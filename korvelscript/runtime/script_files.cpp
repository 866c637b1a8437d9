// The ways in which a text becomes a running program: a typed line, a string given to `load`, a script file.
// The store cannot say when a file was written, so a file is read on every load, and compiled only when its
// bytes are not those of the last time.
#include "korvelscript/korvelscript.h"
#include "korvelscript/runtime/script_paths.h"
#include "runtime/platform/program_files.h"

#include <optional>
#include <utility>

namespace {

const kv::string& firstString(Arguments args, const char* otherwise) {
    if (args.empty() || !args[0].isString()) {
        throw kv::runtime_error(otherwise);
    }
    return args[0].asString();
}

std::optional<kv::string> readFile(const kv::string& path) {
    return path.empty() ? std::nullopt : kv::readWholeFile(path);
}

kv::string cannotOpen(const kv::string& path) {
    return "Failed to open script file: " + path;
}

Variable loadFailure(const kv::string& message) {
    return Variable::makeMulti(Variable(), Variable(message));
}

CallablePtr makeLoadedChunk(const ProgramPtr& program) {
    const CallablePtr chunk = kv::make_shared<ScriptCallable>();
    chunk->isNative = false;
    chunk->isLoadedChunk = true;
    chunk->setLocation(program->scriptDirectory, program->scriptPath);
    chunk->program = program;
    chunk->bodyChunk = &program->bytecode.chunkAt(0);
    return chunk;
}

} // namespace

void KorvelScript::runScript(const kv::string& text) {
    ProgramPtr program; // kept until the report has quoted it
    try {
        program = linkProgram(compileToBytecodeInternal(text));
        runBytecodeProgram(program);
    } catch (const kv::exception& error) {
        rethrowAsReport(error, "script");
    }
}

Variable KorvelScript::loadScriptChunk(Arguments args) {
    const kv::string& source = firstString(args, "load(scriptText) requires a script string");
    const bool isNamed = args.size() > 1 && args[1].isString() && !args[1].asString().empty();
    try {
        return Variable(makeLoadedChunk(
            linkProgram(isNamed ? compileScript(source, currentScriptDirectory(), args[1].asString())
                                : compileToBytecodeInternal(source))));
    } catch (const kv::exception& error) {
        return loadFailure(error.what());
    }
}

Variable KorvelScript::loadScriptFile(Arguments args) {
    const kv::string path = resolvePath(firstString(args, "loadFile(path) requires a script path string"));
    const std::optional<kv::string> source = readFile(path);
    if (!source) {
        return loadFailure(cannotOpen(path));
    }
    const auto cached = scriptFileCache.find(path);
    if (cached != scriptFileCache.end() && cached->second.source == *source) {
        return Variable(cached->second.callable);
    }
    try {
        const CallablePtr chunk =
            makeLoadedChunk(linkProgram(compileScript(*source, directoryOf(path), path)));
        scriptFileCache[path] = {*source, chunk};
        return Variable(chunk);
    } catch (const kv::exception& error) {
        return loadFailure(error.what());
    }
}

Variable KorvelScript::runScriptFile(Arguments args) {
    const Variable loaded = loadScriptFile(args);
    if (const kv::vector<Variable>* failure = multiValuesPtr(loaded)) {
        const Variable& message = failure->back();
        throw kv::runtime_error(message.isString() ? message.asString() : "Failed to load script file");
    }
    return invokeCallable(loaded, {});
}

Variable KorvelScript::runScriptFilePath(const kv::string& path) {
    const Variable argument(path);
    return runScriptFile({&argument, 1});
}

Variable KorvelScript::readScriptFile(Arguments args) {
    const kv::string path = resolvePath(firstString(args, "Expected a script path string"));
    const std::optional<kv::string> source = readFile(path);
    if (!source) {
        throw kv::runtime_error(cannotOpen(path));
    }
    return Variable(*source);
}
