// The public value of a dialect: nil, a number, a boolean, a string, or an array, map or function that
// all its copies share. A dialect derives its own value type from this one and names itself as `Value`.
// The kind is the variant's own index, so the two cannot disagree and a value fits in 16 bytes.
#pragma once

#include "runtime/numbers/arithmetic.h"
#include "runtime/support/dialect_text.h"
#include "runtime/support/exception.h"
#include "runtime/support/unordered_map.h"
#include "runtime/support/variant.h"
#include "runtime/support/vector.h"

namespace kv {

namespace detail {

[[noreturn, gnu::cold, gnu::noinline]] inline void failWrongKind(const char* message) {
    throw runtime_error(message);
}

} // namespace detail

// `Value` supplies `static string_view functionName(const Handle*)`, for a handle that may be null.
template <class Value, class Handle>
class DialectValue {
public:
    enum class Kind : uint8_t { Nil, Integer, Float, Boolean, String, Array, Map, Function };

    using relocatable = void;
    using Array = vector<Value>;
    using Map = unordered_map<string, Value>;
    using ArrayPtr = shared_ptr<Array>;
    using MapPtr = shared_ptr<Map>;
    using FunctionPtr = shared_ptr<Handle>;

    DialectValue() = default;
    DialectValue(std::nullptr_t) {}
    DialectValue(int number) : value(static_cast<long long>(number)) {}
    DialectValue(long long number) : value(number) {}
    DialectValue(double number) : value(number) {}
    DialectValue(bool truth) : value(truth) {}
    DialectValue(const char* text) : value(string(text)) {}
    DialectValue(const string& text) : value(text) {}
    DialectValue(string&& text) : value(std::move(text)) {}
    DialectValue(const Array& elements) : value(kv::make_shared<Array>(elements)) {}
    DialectValue(Array&& elements) : value(kv::make_shared<Array>(std::move(elements))) {}
    DialectValue(const Map& entries) : value(kv::make_shared<Map>(entries)) {}
    DialectValue(Map&& entries) : value(kv::make_shared<Map>(std::move(entries))) {}

    // Spelled out only to have them inlined: each is a few instructions, on every hot path.
    [[gnu::always_inline]] DialectValue(const DialectValue&) = default;
    [[gnu::always_inline]] DialectValue(DialectValue&&) = default;
    [[gnu::always_inline]] DialectValue& operator=(const DialectValue&) = default;
    [[gnu::always_inline]] DialectValue& operator=(DialectValue&&) = default;
    [[gnu::always_inline]] ~DialectValue() = default;

    static Value makeArray() { return Array(); }
    static Value makeMap() { return Map(); }

    Kind kind() const { return static_cast<Kind>(value.index()); }
    bool isNil() const { return kind() == Kind::Nil; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isFloat() const { return kind() == Kind::Float; }
    bool isBoolean() const { return kind() == Kind::Boolean; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isMap() const { return kind() == Kind::Map; }
    bool isFunction() const { return kind() == Kind::Function; }
    bool isNumeric() const { return kind() >= Kind::Integer && kind() <= Kind::Boolean; }
    bool isContainer() const { return isArray() || isMap(); }
    bool isTruthy() const { return isBoolean() ? get<bool>() : !isNil(); }

    // The payload of a value that is known to hold a `T`.
    template <class T>
    [[gnu::always_inline]] const T& get() const {
        return value.template get<T>();
    }

    [[gnu::always_inline]] long long asInteger() const {
        if (isInteger()) {
            return get<long long>();
        }
        return truncateTo<long long>(asFloat());
    }

    [[gnu::always_inline]] double asFloat() const {
        if (isFloat()) {
            return get<double>();
        }
        if (isInteger()) {
            return roundToDouble(get<long long>());
        }
        return require<bool>("value is not numeric") ? 1.0 : 0.0;
    }

    bool asBoolean() const { return require<bool>("value is not boolean"); }
    const string& asString() const { return require<string>("value is not a string"); }
    Array& asArray() { return *require<ArrayPtr>("value is not an array"); }
    const Array& asArray() const { return *require<ArrayPtr>("value is not an array"); }
    Map& asMap() { return *require<MapPtr>("value is not a map"); }
    const Map& asMap() const { return *require<MapPtr>("value is not a map"); }

    // A container met again inside itself shows as "[...]" or "{...}". Both fail with a `runtime_error`
    // where the text would be longer than `kLargestString`.
    string toString() const {
        if (isString()) {
            return get<string>();
        }
        string text;
        appendTo(text);
        return text;
    }

    void appendTo(string& text) const { detail::appendValueText(text, static_cast<const Value&>(*this)); }

    variant<monostate, long long, double, bool, string, ArrayPtr, MapPtr, FunctionPtr> value;

protected:
    template <class T>
    const T& require(const char* message) const {
        if (!value.template holds<T>()) {
            detail::failWrongKind(message);
        }
        return get<T>();
    }
};

} // namespace kv
