// The checks through which builtins read their arguments. Every failure is the builtin's name followed by a
// fixed phrase, with no chunk name or line in front.
#pragma once

#include "korvelnoxa/korvelnoxa.h"

namespace korvel::ruby {

using Arguments = kv::vector<RubyValue>;

constexpr size_t kAnyNumber = SIZE_MAX;

kv::string describeArgumentExpectation(size_t min, size_t max);

[[noreturn, gnu::cold, gnu::noinline]] void failExpecting(const char* name, kv::string_view expectation);
[[noreturn, gnu::cold, gnu::noinline]] void failArgumentCount(const char* name, size_t min, size_t max);
[[noreturn, gnu::cold, gnu::noinline]] void failMissingArgument(const char* name, size_t index);

inline void requireArgumentCount(const char* name, size_t count, size_t min, size_t max) {
    if (count < min || count > max) {
        failArgumentCount(name, min, max);
    }
}

inline void requireArgumentCount(const char* name, const Arguments& args, size_t min, size_t max) {
    requireArgumentCount(name, args.size(), min, max);
}

inline const RubyValue& requireArgument(const char* name, const Arguments& args, size_t index) {
    if (index >= args.size()) {
        failMissingArgument(name, index);
    }
    return args[index];
}

inline double requireNumericArgument(const char* name, const Arguments& args, size_t index) {
    const RubyValue& argument = requireArgument(name, args, index);
    if (!argument.isNumeric()) {
        failExpecting(name, "a numeric argument");
    }
    return argument.asFloat();
}

inline long long requireIntegerArgument(const char* name, const Arguments& args, size_t index) {
    const RubyValue& argument = requireArgument(name, args, index);
    return argument.isInteger() ? argument.asInteger()
                                : kv::truncateTo<long long>(requireNumericArgument(name, args, index));
}

inline const kv::string& requireStringArgument(const char* name, const Arguments& args, size_t index) {
    const RubyValue& argument = requireArgument(name, args, index);
    if (!argument.isString()) {
        failExpecting(name, "a string argument");
    }
    return argument.asString();
}

} // namespace korvel::ruby
