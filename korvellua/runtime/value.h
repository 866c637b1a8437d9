// The value that scripts work on. Its type is the index of its payload, so the two cannot disagree. Numbers
// and booleans are unboxed, and copying anything else only raises a count.
#pragma once

#include "korvellua/korvellua.h"
#include "korvellua/runtime/number.h"

namespace korvel::lua {

class IteratorState;
struct NativeObject;
struct Table;

using TablePtr = kv::shared_ptr<Table>;
using FunctionPtr = kv::shared_ptr<LuaFunctionHandle>;
using NativeObjectPtr = kv::shared_ptr<NativeObject>;
using IteratorPtr = kv::shared_ptr<IteratorState>;

class Value {
public:
    enum class Type : uint8_t { Nil, Integer, Float, Boolean, String, Table, Function, UserData, Iterator };

    using relocatable = void;

    Value() = default;
    Value(long long integer) : payload(integer) {}
    Value(double real) : payload(real) {}
    Value(bool truth) : payload(truth) {}
    Value(kv::string text) : payload(std::move(text)) {}
    Value(const char* text) : payload(kv::string(text)) {}
    Value(TablePtr table) : payload(std::move(table)) {}
    Value(FunctionPtr function) : payload(std::move(function)) {}
    Value(NativeObjectPtr object) : payload(std::move(object)) {}
    Value(IteratorPtr iterator) : payload(std::move(iterator)) {}
    [[gnu::always_inline]] Value(Number number)
        : payload(number.isInteger() ? Payload(number.integer()) : Payload(number.asFloat())) {}

    // Spelled out only to have them inlined.
    [[gnu::always_inline]] Value(const Value&) = default;
    [[gnu::always_inline]] Value(Value&&) = default;
    [[gnu::always_inline]] Value& operator=(const Value&) = default;
    [[gnu::always_inline]] Value& operator=(Value&&) = default;
    [[gnu::always_inline]] ~Value() = default;

    // A count of things, or a position among them.
    static Value ofSize(size_t size) { return static_cast<long long>(size); }

    Type type() const { return static_cast<Type>(payload.index()); }
    bool isNil() const { return type() == Type::Nil; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isFloat() const { return type() == Type::Float; }
    bool isNumber() const { return isInteger() || isFloat(); }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isString() const { return type() == Type::String; }
    bool isTable() const { return type() == Type::Table; }
    bool isFunction() const { return type() == Type::Function; }
    bool isUserData() const { return type() == Type::UserData; }
    bool isIterator() const { return type() == Type::Iterator; }

    bool holdsReference() const { return type() >= Type::String; }
    bool isTruthy() const { return isBoolean() ? get<bool>() : !isNil(); }

    // Of one type and bit for bit the same. Equal strings need not be.
    bool isIdenticalTo(const Value& other) const { return payload.isIdenticalTo(other.payload); }

    // The payload of a value that is known to hold a `T`.
    template <typename T>
    [[gnu::always_inline]] const T& get() const {
        return payload.get<T>();
    }

    long long integer() const { return get<long long>(); }
    const kv::string& string() const { return get<kv::string>(); }
    Table& table() const { return *get<TablePtr>(); }

    // Leaves the value an empty string.
    kv::string takeString() { return std::move(payload.get<kv::string>()); }

    [[gnu::always_inline]] Number number() const {
        if (isInteger()) [[likely]] {
            return integer();
        }
        return isFloat() ? Number(get<double>()) : Number();
    }

    // Both throw a plain `kv::runtime_error` for a value that is no number.
    double asFloat() const;
    long long asInteger() const { return isInteger() ? integer() : kv::truncateTo<long long>(asFloat()); }

    kv::string toString() const;

private:
    using Payload = kv::variant<kv::monostate, long long, double, bool, kv::string, TablePtr, FunctionPtr,
                                NativeObjectPtr, IteratorPtr>;

    Payload payload;
};

kv::string_view describeValueType(const Value& value);

} // namespace korvel::lua
