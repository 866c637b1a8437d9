// `io['open']` and the three methods of a file. The store takes only whole files, so every `write` hands it
// the whole file again, and answers whether it was taken.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"
#include "runtime/platform/streams.h"

namespace {

// Shared by the methods of one file, and closed with the last of them at the latest.
struct FileHandle {
    FileHandle(kv::string_view path, kv::ios::openmode openMode) : stream(path, openMode), mode(openMode) {}

    // A closed stream allows nothing, whatever its mode. After `close`, `read` therefore gives nil
    // and `write` throws.
    bool allows(kv::ios::openmode access) const { return stream.is_open() && (mode & access) != 0; }

    kv::fstream stream;
    kv::ios::openmode mode;
};

// A script may pass the file's table as a first argument, or leave it out.
struct FileMethod {
    // A plain pointer, so a file's methods must not be called once the interpreter is gone.
    KorvelScript* interpreter;
    BuiltinBody body;
    kv::shared_ptr<FileHandle> file;

    // Puts the raw handle in front, so the body finds the file at index 0 and the script's own
    // values from index 1. Both `read(file, "*a")` and `read("*a")` arrive as handle, "*a". The
    // pointer stays valid during the call because `file` shares ownership of the handle.
    Variable operator()(const kv::vector<Variable>& args) const {
        const Arguments rest = Arguments(args).subspan(!args.empty() && args[0].isTable() ? 1 : 0);
        kv::vector<Variable> all = {Variable::makePointer(file.get())};
        all.append(rest.begin(), rest.end());
        return (interpreter->*body)(all);
    }
};

// The letters may stand in any order, and unknown ones are ignored. "r+" reads and writes without
// truncating, and "w+" also truncates. In "wa" the "a" wins, so what the file holds is kept. With
// no known letter at all, the file opens for reading.
kv::ios::openmode openModeOf(kv::string_view letters) {
    const bool updates = letters.contains('+');
    const bool appends = letters.contains('a');
    const bool truncates = letters.contains('w') && !appends;
    const bool writes = updates || appends || truncates;
    const bool reads = updates || letters.contains('r') || !writes;
    return kv::ios::binary | (reads ? kv::ios::in : 0) | (writes ? kv::ios::out : 0) |
           (appends ? kv::ios::app : 0) | (truncates ? kv::ios::trunc : 0);
}

// `fewestArguments` counts the handle itself. The cast trusts the pointer's origin, so the bodies
// must be reached through FileMethod, which supplies it.
FileHandle& fileOf(Arguments args, size_t fewestArguments, const char* complaint) {
    require(args.size() >= fewestArguments && args[0].isPointer() && args[0].asPointer() != nullptr,
            complaint);
    return *static_cast<FileHandle*>(args[0].asPointer());
}

} // namespace

Variable KorvelScript::openFileFunction(Arguments args) {
    require(hasStringAt(args, 0), "io['open'](path[, mode]) requires a path string");
    const kv::string_view letters = hasStringAt(args, 1) ? args[1].asString().view() : "r";
    const auto file = kv::make_shared<FileHandle>(resolvePath(args[0].asString()), openModeOf(letters));
    // A file that can't be opened gives nil, not an error.
    if (!file->stream.is_open()) {
        return {};
    }
    const auto method = [&](BuiltinBody body) {
        return makeNativeCallable(FileMethod{this, body, file}, "", BuiltinId::None);
    };
    Table methods;
    methods["read"] = method(&KorvelScript::fileReadFunction);
    methods["write"] = method(&KorvelScript::fileWriteFunction);
    methods["close"] = method(&KorvelScript::fileCloseFunction);
    return Variable(std::move(methods));
}

Variable KorvelScript::fileReadFunction(Arguments args) {
    FileHandle& file = fileOf(args, 1, "file['read'] requires a valid file handle");
    if (!file.allows(kv::ios::in)) {
        return {};
    }
    if (hasStringAt(args, 1) && args[1].asString() == "*a") {
        // Checked before the read, so too long a rest is refused before it is loaded.
        requireStringSize(file.stream.remaining());
        return Variable(file.stream.read_text());
    }
    kv::string line;
    return file.stream.getline_into(line) ? Variable(std::move(line)) : Variable();
}

Variable KorvelScript::fileWriteFunction(Arguments args) {
    FileHandle& file = fileOf(args, 2, "file['write'] requires a valid file handle and at least one value");
    require(file.allows(kv::ios::out), "file['write'] requires a writable file handle");
    bool written = true;
    for (const Variable& value : args.subspan(1)) {
        // `&=` doesn't short-circuit, so the later values are still attempted after one has
        // failed.
        written &= (file.stream << value.toString()).good();
    }
    // The flush comes first in the condition, so it runs even when a value failed, and once per
    // call however many values there are.
    return Variable::makeBool(file.stream.flush() && written);
}

Variable KorvelScript::fileCloseFunction(Arguments args) {
    return Variable::makeBool(fileOf(args, 1, "file['close'] requires a valid file handle").stream.close());
}
