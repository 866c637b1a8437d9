// The builtins that change an array, and `table_concat`. Positions count from 0, and a builtin that refuses
// an argument has changed nothing.
#include "korvelnoxa/library/builtins.h"
#include "korvelnoxa/runtime/indexing.h"
#include "korvelnoxa/runtime/operators.h"
#include "runtime/support/sort.h"

namespace korvel::ruby {
namespace {

BuiltinBody tableInsert, tableRemove, tableSort, tableConcat;

constexpr BuiltinDefinition kTableBuiltins[] = {
    {"table_set", 3, 3, carriedOutByMachine}, {"table_insert", 2, 3, tableInsert},
    {"table_remove", 1, 2, tableRemove},      {"table_sort", 1, 1, tableSort},
    {"table_concat", 1, 2, tableConcat},
};

RubyValue::Array& requireArray(const BuiltinCall& call) {
    if (!call.args[0].isArray()) {
        failExpecting(call.name, "an array");
    }
    return sharedArray(call.args[0]);
}

size_t requirePosition(const BuiltinCall& call, size_t last) {
    const long long position = call.integer(1);
    if (position < 0 || std::cmp_greater(position, last)) {
        fail(kv::concat({call.name, " index is out of range"}));
    }
    return static_cast<size_t>(position);
}

RubyValue tableInsert(const BuiltinCall& call) {
    RubyValue::Array& array = requireArray(call);
    if (call.has(2)) {
        const size_t position = requirePosition(call, array.size());
        requireArraySize(array.size() + 1);
        array.insert(array.begin() + position, call.args[2]);
    } else {
        appendElement(array, call.args[1]);
    }
    return nullptr;
}

RubyValue tableRemove(const BuiltinCall& call) {
    RubyValue::Array& array = requireArray(call);
    if (array.empty()) {
        return nullptr;
    }
    RubyValue* element = call.has(1) ? &array[requirePosition(call, array.size() - 1)] : &array.back();
    RubyValue removed = std::move(*element);
    array.erase(element);
    return removed;
}

bool compareSortValues(const RubyValue& a, const RubyValue& b) {
    return bothNumeric(a, b) ? numbersInOrder(a, b, OpCode::Lt) : a.toString() < b.toString();
}

bool isOrderedNumber(const RubyValue& value) {
    return value.isNumeric() && !kv::isnan(value.asFloat());
}

template <class Payload>
bool holds(const RubyValue& value) {
    return value.value.holds<Payload>();
}

// Integers compare exactly among themselves but through a double against a float, and the two agree only
// where the double holds the integer exactly.
bool comparesExactlyAsFloat(const RubyValue& value) {
    constexpr long long kLargestExact = 1LL << 53;
    return !value.isInteger() || (value.asInteger() >= -kLargestExact && value.asInteger() <= kLargestExact);
}

// Bare payloads take half the room of values, and need no test of their kind.
template <class Payload>
void sortPayloads(RubyValue::Array& array) {
    kv::vector<Payload> payloads;
    payloads.reserve(array.size());
    for (RubyValue& element : array) {
        payloads.push_back(std::move(element.value.get<Payload>()));
    }
    kv::stable_sort(payloads.begin(), payloads.end());
    std::move(payloads.begin(), payloads.end(), array.begin());
}

// Among mixed kinds the order can contradict itself, so there the result is that of the insertion sort. The
// merge sort gives that same result wherever the order is consistent.
RubyValue tableSort(const BuiltinCall& call) {
    RubyValue::Array& array = requireArray(call);
    if (std::all_of(array.begin(), array.end(), holds<long long>)) {
        sortPayloads<long long>(array);
    } else if (std::all_of(array.begin(), array.end(), holds<kv::string>)) {
        sortPayloads<kv::string>(array);
    } else if (!std::all_of(array.begin(), array.end(), isOrderedNumber)) {
        kv::sort(array.begin(), array.end(), compareSortValues);
    } else if (std::all_of(array.begin(), array.end(), holds<double>)) {
        sortPayloads<double>(array);
    } else if (std::all_of(array.begin(), array.end(), comparesExactlyAsFloat)) {
        kv::stable_sort(array.begin(), array.end(), compareSortValues);
    } else {
        kv::sort(array.begin(), array.end(), compareSortValues);
    }
    return nullptr;
}

RubyValue tableConcat(const BuiltinCall& call) {
    const RubyValue::Array& array = requireArray(call);
    const kv::string_view separator = call.has(1) ? call.string(1).view() : kv::string_view();
    uint64_t knownSize = array.empty() ? 0 : uint64_t{array.size() - 1} * separator.size();
    for (const RubyValue& element : array) {
        knownSize += element.isString() ? element.asString().size() : 0;
    }
    kv::string text;
    kv::reserveWithinLimit(text, knownSize);
    for (const RubyValue& element : array) {
        if (&element != array.begin()) {
            kv::appendWithinLimit(text, separator);
        }
        element.appendTo(text);
    }
    return text;
}

} // namespace

kv::span<const BuiltinDefinition> tableBuiltins() {
    return kTableBuiltins;
}

} // namespace korvel::ruby
