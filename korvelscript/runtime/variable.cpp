#include "korvelscript/runtime/variable.h"

#include "korvelscript/korvelscript.h"

#include <array>

namespace {

constexpr const char* kTypeNames[] = {"not",     "int",   "float",      "string", "raw",     "bool",
                                      "pointer", "array", "multivalue", "table",  "function"};

kv::vector<Variable> listOfTwo(Variable&& first, Variable&& second) {
    kv::vector<Variable> values;
    values.reserve(2);
    values.push_back(std::move(first));
    values.push_back(std::move(second));
    return values;
}

} // namespace

Variable::Variable(const Array& elements) : Variable(Array(elements)) {}

Variable::Variable(Array&& elements)
    : Variable(VarType::Array, kv::make_shared<Array>(std::move(elements))) {}

Variable::Variable(const Table& entries) : Variable(Table(entries)) {}

Variable::Variable(Table&& entries) : Variable(VarType::Table, kv::make_shared<Table>(std::move(entries))) {}

Variable Variable::makeArray() {
    return Variable(Array());
}

Variable Variable::makeArray(Variable first, Variable second) {
    return Variable(listOfTwo(std::move(first), std::move(second)));
}

Variable Variable::makeTable() {
    return Variable(Table());
}

Variable Variable::makeMulti(const kv::vector<Variable>& values) {
    return makeMulti(kv::vector<Variable>(values));
}

Variable Variable::makeMulti(kv::vector<Variable>&& values) {
    return {VarType::MultiValue, kv::make_shared<MultiResult>(MultiResult{std::move(values)})};
}

Variable Variable::makeMulti(Variable first, Variable second) {
    return makeMulti(listOfTwo(std::move(first), std::move(second)));
}

Variable parseNumber(const kv::string& text) {
    if (int number = 0; parseIntStrict(text, number)) {
        return Variable::makeInt(number);
    }
    float number = 0;
    return parseFloatStrict(text, number) ? Variable::makeFloat(number) : Variable();
}

kv::string KorvelScript::typeName(VarType type) {
    const auto position = static_cast<size_t>(type);
    return position < std::size(kTypeNames) ? kTypeNames[position] : "unknown";
}
