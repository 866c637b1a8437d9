// Questions that builtins ask about their arguments. Each builtin words its own complaint.
#pragma once

#include "korvelscript/runtime/arithmetic.h"
#include "korvelscript/runtime/value_errors.h"
#include "korvelscript/runtime/variable.h"

inline bool countIsBetween(Arguments args, size_t fewest, size_t most) {
    return args.size() >= fewest && args.size() <= most;
}

inline bool hasStringAt(Arguments args, size_t position) {
    return position < args.size() && args[position].isString();
}

// An optional argument counts as given even when it is nil.
inline int32_t intOr(Arguments args, size_t position, int32_t absent) {
    return position < args.size() ? toInt(args[position]) : absent;
}

inline kv::string displayTextOrEmpty(Arguments args, size_t position) {
    return position < args.size() ? args[position].toString() : kv::string();
}
