// What the library's functions are made of. Each library is a table of names, argument counts and bodies. The
// count is checked before a body runs, and a body checks the rest through its Call, which words the errors.
#pragma once

#include "korvellua/runtime/interpreter.h"
#include "korvellua/runtime/native_object.h"
#include "runtime/support/text_builder.h"

namespace korvel::lua {

// One call of a library function. Arguments are counted from 0, and a missing one fails like a wrong one.
struct Call {
    LuaVM::Impl& interpreter;
    const char* name;
    ValueSpan arguments;
    uint32_t line;

    size_t count() const { return arguments.size(); }
    bool has(size_t index) const { return index < count(); }
    const Value& operator[](size_t index) const { return arguments[index]; }

    void requireArgumentCount(size_t min, size_t max) const {
        if (count() < min || count() > max) {
            failArgumentCount(min, max);
        }
    }

    double requireNumber(size_t index) const { return requireNumeric(index).asFloat(); }

    // A float is truncated.
    long long requireInteger(size_t index) const { return requireNumeric(index).asInteger(); }
    long long integerOr(size_t index, long long absent) const {
        return has(index) ? requireInteger(index) : absent;
    }

    const kv::string& requireString(size_t index) const {
        return require<&Value::isString>(index, " expects a string argument").string();
    }

    const TablePtr& requireTable(size_t index) const {
        return require<&Value::isTable>(index, " expects a table").get<TablePtr>();
    }

    NativeObject& requireUserData(size_t index, NativeObject::Kind kind) const;

    // The string that `compose` appends to a builder, unless it would be too large.
    template <typename Compose>
    kv::string buildText(Compose compose) const {
        return blamingLine(line, [&] { return kv::TextBuilder::build(kv::requireWithinLimit, 0, compose); });
    }

private:
    // The test is a parameter of the template, so that it is made inline rather than called.
    template <bool (Value::*fits)() const>
    const Value& require(size_t index, const char* complaint) const {
        if (!has(index) || !(arguments[index].*fits)()) [[unlikely]] {
            failRuntime(line, name, complaint);
        }
        return arguments[index];
    }

    const Value& requireNumeric(size_t index) const {
        return require<&Value::isNumber>(index, " expects a numeric argument");
    }

    [[noreturn, gnu::cold]] void failArgumentCount(size_t min, size_t max) const;
};

void appendTextOf(kv::TextBuilder& result, const Value& value);

using LibraryBody = MultiValue(const Call& call);

// The body of a function that always gives exactly one value, or of one that gives several, for a call that
// wants only the first. A call that wants a single value has it returned as it is, with no list around it.
using SingleResultBody = Value(const Call& call);

inline constexpr size_t kUnbounded = UINT32_MAX;

// A function of one value has only `singleBody`. One of several has `body`, and may have `singleBody` too,
// which then gives the first of them.
struct LibraryFunction {
    constexpr LibraryFunction(const char* name, size_t minArguments, size_t maxArguments, LibraryBody* body)
        : name(name), minArguments(minArguments), maxArguments(maxArguments), body(body) {}
    constexpr LibraryFunction(const char* name, size_t minArguments, size_t maxArguments,
                              SingleResultBody* singleBody)
        : name(name), minArguments(minArguments), maxArguments(maxArguments), singleBody(singleBody) {}
    constexpr LibraryFunction(const char* name, size_t minArguments, size_t maxArguments, LibraryBody* body,
                              SingleResultBody* firstBody)
        : name(name), minArguments(minArguments), maxArguments(maxArguments), body(body),
          singleBody(firstBody) {}

    const char* name; // as messages give it: with its library or its kind of object in front
    size_t minArguments;
    size_t maxArguments;
    LibraryBody* body = nullptr;
    SingleResultBody* singleBody = nullptr;

    // The name without that prefix.
    kv::string_view field() const;

    // A function value under the given name. The library function must outlive it, as those of the
    // library's tables do.
    FunctionPtr makeFunction(const kv::string& valueName) const;
};

// A call of a library function where only the first value is wanted. It is part of each call's routine, which
// saves a call and a return on every use of a library function.
[[gnu::always_inline]] inline Value callLibraryFunctionForOne(const LibraryFunction& function,
                                                              LuaVM::Impl& interpreter, ValueSpan arguments,
                                                              uint32_t line) {
    const Call call{interpreter, function.name, arguments, line};
    call.requireArgumentCount(function.minArguments, function.maxArguments);
    return function.singleBody ? function.singleBody(call) : firstOrNil(function.body(call));
}

// Scripts see the order of each, when they walk a library with `pairs`.
using Library = kv::span<const LibraryFunction>;

Library baseLibrary();
Library stringLibrary();
Library tableLibrary();
Library mathLibrary();
Library ioLibrary();
Library osLibrary();

// The one function that works on public values.
LuaValue print(LuaVM& vm, const kv::vector<LuaValue>& arguments);

} // namespace korvel::lua
