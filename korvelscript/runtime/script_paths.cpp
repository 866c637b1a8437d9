// Finds the file that a script means by a relative path: the path as it stands, then beside the running
// script, then under the "/Resources" directory that the running script lies in.
#include "korvelscript/runtime/script_paths.h"

#include "korvelscript/korvelscript.h"
#include "runtime/platform/streams.h"

namespace {

constexpr kv::string_view kResourceDirectory = "/Resources";
constexpr kv::string_view kScriptAssetPrefix = "ast/scripts/";

kv::string topOf(const kv::vector<const kv::string*>& stack) {
    return stack.empty() || !stack.back() ? kv::string() : *stack.back();
}

// `directory` up to the end of its first "/Resources" component; empty when it has none.
kv::string_view resourceRoot(kv::string_view directory) {
    size_t found = directory.find(kResourceDirectory);
    while (found != kv::string_view::npos) {
        const size_t end = found + kResourceDirectory.size();
        if (end == directory.size() || directory[end] == '/') {
            return directory.substr(0, end);
        }
        found = directory.find(kResourceDirectory, found + 1);
    }
    return {};
}

// Empty when the resources hold no such file.
kv::string findResource(kv::string_view directory, kv::string_view path) {
    const kv::string_view root = resourceRoot(directory);
    if (root.empty()) {
        return {};
    }
    if (kv::string resource = joinPath(root, path); pathExists(resource)) {
        return resource;
    }
    if (!path.starts_with(kScriptAssetPrefix)) {
        return {};
    }
    const kv::string script = joinPath(joinPath(root, "scripts"), path.substr(kScriptAssetPrefix.size()));
    return pathExists(script) ? script : kv::string();
}

} // namespace

bool pathExists(const kv::string& path) {
    return !path.empty() && kv::ifstream(path, kv::ios::binary).is_open();
}

kv::string joinPath(kv::string_view base, kv::string_view name) {
    return kv::concat({base, base.empty() || base.ends_with("/") ? "" : "/", name});
}

kv::string directoryOf(const kv::string& path, kv::string_view separators) {
    for (size_t i = path.size(); i-- > 0;) {
        if (separators.contains(path[i])) {
            return path.substr(0, i);
        }
    }
    return {};
}

kv::string KorvelScript::currentScriptDirectory() const {
    return topOf(scriptDirectoryStack);
}

kv::string KorvelScript::currentScriptPath() const {
    return topOf(scriptPathStack);
}

kv::string KorvelScript::resolvePath(const kv::string& path) const {
    if (path.empty() || path.starts_with("/") || pathExists(path)) {
        return path;
    }
    kv::string base = currentScriptDirectory();
    if (base.empty()) {
        base = directoryOf(currentScriptPath());
    }
    const kv::string beside = joinPath(base, path);
    if (base.empty() || pathExists(beside)) {
        return beside;
    }
    const kv::string resource = findResource(base, path);
    return resource.empty() ? beside : resource;
}
