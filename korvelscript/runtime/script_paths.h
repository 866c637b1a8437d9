// Paths in the host's store. They are plain text: nothing folds "..", "." or a doubled "/".
#pragma once

#include "runtime/support/string.h"
#include "runtime/support/string_view.h"

bool pathExists(const kv::string& path);
kv::string joinPath(kv::string_view base, kv::string_view name);

// What stands before the last of the separators; empty when there is none.
kv::string directoryOf(const kv::string& path, kv::string_view separators = "/");
