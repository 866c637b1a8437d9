// The values gathered for one call, return or assignment. The first few live in the list itself, on the
// machine's stack, so the usual call allocates nothing.
#pragma once

#include "korvelscript/runtime/variable.h"

#include <cstddef>
#include <new>

class ArgumentList {
public:
    ArgumentList() {}
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
    ~ArgumentList() {
        for (size_t i = 0; i < fewCount; ++i) {
            few[i].~Variable();
        }
    }

    // Takes what makes the value, so that the value is made where it will stay.
    template <class Make>
    void append(Make make) {
        if (fewCount < kFew) [[likely]] {
            new (few + fewCount) Variable(make());
            ++fewCount;
        } else {
            appendToMany(make());
        }
    }

    Variable* data() { return many.empty() ? few : many.data(); }
    size_t size() const { return many.empty() ? fewCount : many.size(); }
    Variable& operator[](size_t index) { return data()[index]; }

    // Moves the values out.
    kv::vector<Variable> take() {
        kv::vector<Variable> values = std::move(many);
        if (values.empty()) {
            values.reserve(fewCount);
            for (size_t i = 0; i < fewCount; ++i) {
                values.push_back(std::move(few[i]));
            }
        }
        return values;
    }

private:
    static constexpr size_t kFew = 8;

    [[gnu::noinline]] void appendToMany(Variable value) {
        many = take();
        many.push_back(std::move(value));
    }

    union {
        Variable few[kFew];
    };
    size_t fewCount = 0;
    kv::vector<Variable> many; // all the values, once there are more than a few
};

// Nil beyond the last of the values.
inline Variable valueAt(Arguments values, size_t index) {
    return index < values.size() ? values[index] : Variable();
}

// The values of a multivalue, or else the value itself.
inline Arguments spreadOf(const Variable& value) {
    return value.isMulti() ? Arguments(value.multiPtr()->values) : Arguments(&value, 1);
}
