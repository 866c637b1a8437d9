// The builtin library: four tables, bound in this order. A table row gives the argument counts that its
// builtin accepts, and they are checked before the body runs. No builtin here runs a script or sets a
// variable, which lets the machine hand one its arguments where they lie, globals among them.
#pragma once

#include "korvelnoxa/library/arguments.h"
#include "runtime/support/span.h"

namespace korvel::ruby {

// An argument of the kind asked for is read in line; every other case, the failures among them, is a call
// away.
struct BuiltinCall {
    bool has(size_t index) const { return index < args.size(); }
    long long integer(size_t index) const {
        if (has(index) && args[index].isInteger()) [[likely]] {
            return args[index].get<long long>();
        }
        return requireIntegerArgument(name, args, index);
    }
    double number(size_t index) const { return requireNumericArgument(name, args, index); }
    const kv::string& string(size_t index) const {
        if (has(index) && args[index].isString()) [[likely]] {
            return args[index].get<kv::string>();
        }
        return requireStringArgument(name, args, index);
    }

    RubyVM& vm;
    const char* name;
    ArgumentView args;
};

using BuiltinBody = RubyValue(const BuiltinCall& call);

struct BuiltinDefinition {
    const char* name;
    size_t minArguments;
    size_t maxArguments;
    BuiltinBody* body;
};

// Checks the count of the arguments, then runs the body.
inline RubyValue callBuiltin(const BuiltinDefinition& builtin, RubyVM& vm, ArgumentView args) {
    requireArgumentCount(builtin.name, args.size(), builtin.minArguments, builtin.maxArguments);
    return builtin.body({vm, builtin.name, args});
}
// The same for `count` values that lie one after another.
RubyValue callBuiltin(const BuiltinDefinition& builtin, RubyVM& vm, const RubyValue* args, size_t count);

// The callable in the handle of a library builtin. While a handle holds one, the machine calls the builtin
// with its arguments where they lie; an embedder that puts another callable in the handle has that one run.
struct LibraryBuiltin {
    const BuiltinDefinition* definition;

    RubyValue operator()(RubyVM& vm, const kv::vector<RubyValue>& args) const;
};

// The library builtin that a handle still holds, unless the interpreter carries it out itself.
inline const BuiltinDefinition* libraryBuiltinOf(const RubyFunctionHandle& handle) {
    const LibraryBuiltin* callable = handle.nativeFunction.target<LibraryBuiltin>();
    return callable && handle.builtin == RubyFunctionHandle::Builtin::None ? callable->definition : nullptr;
}

// The most arguments that the machine passes to a library builtin in place; more go through a vector.
constexpr size_t kMostArgumentsInPlace = 8;

// The body of `error`, `pcall` and `table_set`, which no script reaches: their handles are marked, and
// the interpreter does their work itself.
RubyValue carriedOutByMachine(const BuiltinCall& call);

kv::span<const BuiltinDefinition> coreBuiltins();
kv::span<const BuiltinDefinition> tableBuiltins();
kv::span<const BuiltinDefinition> mathBuiltins();
kv::span<const BuiltinDefinition> stringBuiltins();

} // namespace korvel::ruby
