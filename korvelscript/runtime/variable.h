// The one value type of KorvelScript. Scalars and strings behave as values; arrays, tables, functions and
// multivalues are shared between copies.
//
// The tag is kept beside the variant because nil has no alternative of its own: it is the int 0 under the
// tag Not. The tag lives in the variant's tail padding, so it costs no space.
#pragma once

#include "runtime/support/pointers.h"
#include "runtime/support/span.h"
#include "runtime/support/string.h"
#include "runtime/support/unordered_map.h"
#include "runtime/support/variant.h"
#include "runtime/support/vector.h"

#include <cstdint>
#include <utility>

struct MultiResult;
struct ScriptCallable;
struct Variable;

using RawBytes = kv::vector<char>;
using Array = kv::vector<Variable>;
using Table = kv::unordered_map<kv::string, Variable>;
using ArrayPtr = kv::shared_ptr<Array>;
using TablePtr = kv::shared_ptr<Table>;
using CallablePtr = kv::shared_ptr<ScriptCallable>;
using MultiResultPtr = kv::shared_ptr<MultiResult>;

// The values that a call passes. The caller owns them and keeps them in place until the call returns.
using Arguments = kv::span<const Variable>;

// Two results that need not become a multivalue.
using ValuePair = kv::pair<Variable, Variable>;

enum class VarType : uint32_t {
    Not,
    Int,
    Float,
    String,
    Raw,
    Bool,
    Pointer,
    Array,
    MultiValue,
    Table,
    Function,
};

struct Variable {
    using relocatable = void; // see vector.h
    using Payload = kv::variant<int32_t, float, kv::string, RawBytes, bool, void*, ArrayPtr, TablePtr,
                                CallablePtr, MultiResultPtr>;

    [[no_unique_address]] Payload value;
    VarType type;

    [[gnu::always_inline]] Variable() : Variable(VarType::Not, int32_t{0}) {}
    [[gnu::always_inline]] Variable(const Variable&) = default;
    [[gnu::always_inline]] Variable(Variable&&) = default;
    [[gnu::always_inline]] ~Variable() = default;
    explicit Variable(const kv::string& text) : Variable(VarType::String, text) {}
    explicit Variable(kv::string&& text) : Variable(VarType::String, std::move(text)) {}
    explicit Variable(const Array& elements);
    explicit Variable(Array&& elements);
    explicit Variable(const Table& entries);
    explicit Variable(Table&& entries);
    explicit Variable(const CallablePtr& callable) : Variable(VarType::Function, callable) {}

    [[gnu::always_inline]] static Variable makeInt(int32_t number) { return {VarType::Int, number}; }
    [[gnu::always_inline]] static Variable makeFloat(float number) { return {VarType::Float, number}; }
    [[gnu::always_inline]] static Variable makeBool(bool truth) { return {VarType::Bool, truth}; }
    static Variable makePointer(void* address) { return {VarType::Pointer, address}; }
    static Variable makeRaw(RawBytes bytes) { return {VarType::Raw, std::move(bytes)}; }
    static Variable makeString(kv::string_view text) { return Variable(kv::string(text)); }
    static Variable makeCount(size_t count) { return makeInt(static_cast<int32_t>(count)); }
    static Variable makeArray();
    static Variable makeArray(Variable first, Variable second);
    static Variable makeTable();
    static Variable makeMulti(const kv::vector<Variable>& values);
    static Variable makeMulti(kv::vector<Variable>&& values);
    static Variable makeMulti(Variable first, Variable second);

    // The tag goes first: `other` may be an element of the container that the assignment releases.
    [[gnu::always_inline]] Variable& operator=(const Variable& other) {
        type = other.type;
        value = other.value;
        return *this;
    }
    [[gnu::always_inline]] Variable& operator=(Variable&& other) {
        type = other.type;
        value = std::move(other.value);
        return *this;
    }

    [[gnu::always_inline]] void setInt(int32_t number) { *this = makeInt(number); }
    [[gnu::always_inline]] void setBool(bool truth) { *this = makeBool(truth); }
    [[gnu::always_inline]] void setNil() { *this = Variable(); }

    bool isNil() const { return type == VarType::Not; }
    bool isInt() const { return type == VarType::Int; }
    bool isFloat() const { return type == VarType::Float; }
    bool isString() const { return type == VarType::String; }
    bool isBool() const { return type == VarType::Bool; }
    bool isPointer() const { return type == VarType::Pointer; }
    bool isArray() const { return type == VarType::Array; }
    bool isMulti() const { return type == VarType::MultiValue; }
    bool isTable() const { return type == VarType::Table; }
    bool isFunction() const { return type == VarType::Function; }
    bool isNumeric() const { return isInt() || isFloat() || isBool(); }
    bool isContainer() const { return isArray() || isTable(); }

    // Unchecked: the caller has looked at the tag.
    int32_t asInt() const { return value.get<int32_t>(); }
    float asFloat() const { return value.get<float>(); }
    bool asBool() const { return value.get<bool>(); }
    void* asPointer() const { return value.get<void*>(); }
    const RawBytes& asRaw() const { return value.get<RawBytes>(); }
    const kv::string& asString() const { return value.get<kv::string>(); }
    kv::string& asString() { return value.get<kv::string>(); }
    const ArrayPtr& arrayPtr() const { return value.get<ArrayPtr>(); }
    const TablePtr& tablePtr() const { return value.get<TablePtr>(); }
    const CallablePtr& callablePtr() const { return value.get<CallablePtr>(); }
    const MultiResultPtr& multiPtr() const { return value.get<MultiResultPtr>(); }
    Array& asArray() const { return *arrayPtr(); }
    Table& asTable() const { return *tablePtr(); }

    // The text that `print` shows.
    kv::string toString() const;

private:
    template <class T>
    [[gnu::always_inline]] Variable(VarType tag, T&& payload) : value(std::forward<T>(payload)), type(tag) {}
};

// The several results of one expression.
struct MultiResult {
    kv::vector<Variable> values;
};

// The values of a multivalue; null for every other type.
inline const kv::vector<Variable>* multiValuesPtr(const Variable& value) {
    return value.isMulti() ? &value.multiPtr()->values : nullptr;
}

// Positions count from 1.
inline bool isPosition(int32_t index, size_t size) {
    return index >= 1 && static_cast<size_t>(index) <= size;
}

inline Variable* findArrayElement(Array& array, int32_t index) {
    return isPosition(index, array.size()) ? &array[index - 1] : nullptr;
}

// The entry that an int key names; null when there is none.
Variable* findNumberedEntry(Table& table, int32_t number);

// The int, or else the float, that the whole of a text spells; nil when it spells neither.
Variable parseNumber(const kv::string& text);

// Display text written straight into a string that is being built, unless that would make it too large.
void appendVariableStringFast(kv::string& out, const Variable& value);
void appendIntFast(kv::string& out, int32_t value);
int decimalStringLength(int32_t value);
