/*
 * Joins strings or arrays for `+`, and orders two strings. `joinValues` takes its left operand by
 * value, so that it can extend a string or array that nobody else holds instead of copying it.
 */
#include "korvelnoxa/runtime/operators.h"

#include "korvelnoxa/runtime/indexing.h"

namespace korvel::ruby {
namespace {

RubyValue joinArrays(const RubyValue::Array& a, const RubyValue::Array& b) {
    RubyValue::Array joined;
    joined.reserve(requireArraySize(uint64_t{a.size()} + b.size()));
    joined.append(a.begin(), a.end());
    joined.append(b.begin(), b.end());
    return joined;
}

} // namespace

[[gnu::noinline]] RubyValue joinValues(RubyValue a, const RubyValue& b, const Program& program,
                                       uint32_t line) {
    if (a.isString() || b.isString()) {
        kv::string text = a.isString() ? std::move(a.value.get<kv::string>()) : a.toString();
        b.appendTo(text);
        return text;
    }
    if (!a.isArray() || !b.isArray()) {
        runtimeError(program, line, "operator '+' expects numbers, strings, or arrays");
    }
    // A variable that still holds the array makes the count 2, and must not see it grow. This also
    // covers `a + a`, where `b` is the second holder.
    if (a.get<RubyValue::ArrayPtr>().use_count() > 1) {
        return joinArrays(a.asArray(), b.asArray());
    }
    appendElements(a.asArray(), b.asArray());
    return a;
}

// Two numbers raise the error too, so callers must have compared those already.
int compareStrings(const RubyValue& a, const RubyValue& b, const Program& program, uint32_t line) {
    if (!a.isString() || !b.isString()) {
        runtimeError(program, line, "ordered comparisons require matching numeric or string values");
    }
    return a.asString().compare(b.asString());
}

} // namespace korvel::ruby
