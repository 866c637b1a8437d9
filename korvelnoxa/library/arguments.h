// The checks through which builtins read their arguments. Every failure is the builtin's name followed by a
// fixed phrase, with no chunk name or line in front.
#pragma once

#include "korvelnoxa/korvelnoxa.h"

namespace korvel::ruby {

using Arguments = kv::vector<RubyValue>;

// The arguments of a library builtin where they lie, each read through its own pointer, so that none is
// copied for the call.
class ArgumentView {
public:
    class iterator {
    public:
        explicit iterator(const RubyValue* const* item) : item(item) {}
        const RubyValue& operator*() const { return **item; }
        iterator& operator++() {
            ++item;
            return *this;
        }
        bool operator==(const iterator&) const = default;

    private:
        const RubyValue* const* item;
    };

    ArgumentView(const RubyValue* const* items, size_t count) : items(items), count(count) {}

    size_t size() const { return count; }
    const RubyValue& operator[](size_t index) const { return *items[index]; }
    iterator begin() const { return iterator(items); }
    iterator end() const { return iterator(items + count); }

private:
    const RubyValue* const* items;
    size_t count;
};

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

// Each of these reads either a vector of arguments or a view of them.
template <class List>
const RubyValue& requireArgument(const char* name, const List& args, size_t index) {
    if (index >= args.size()) {
        failMissingArgument(name, index);
    }
    return args[index];
}

template <class List>
double requireNumericArgument(const char* name, const List& args, size_t index) {
    const RubyValue& argument = requireArgument(name, args, index);
    if (!argument.isNumeric()) {
        failExpecting(name, "a numeric argument");
    }
    return argument.asFloat();
}

template <class List>
long long requireIntegerArgument(const char* name, const List& args, size_t index) {
    const RubyValue& argument = requireArgument(name, args, index);
    return argument.isInteger() ? argument.asInteger()
                                : kv::truncateTo<long long>(requireNumericArgument(name, args, index));
}

template <class List>
const kv::string& requireStringArgument(const char* name, const List& args, size_t index) {
    const RubyValue& argument = requireArgument(name, args, index);
    if (!argument.isString()) {
        failExpecting(name, "a string argument");
    }
    return argument.asString();
}

} // namespace korvel::ruby
