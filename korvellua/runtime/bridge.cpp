#include "korvellua/runtime/bridge.h"

#include "korvellua/runtime/number_reading.h"
#include "korvellua/runtime/table_walk.h"

namespace korvel::lua {
namespace {

[[noreturn, gnu::cold]] void failToBridge() {
    throw kv::runtime_error("value cannot be bridged out of KorvelLua");
}

bool isPureSequence(Table& table) {
    const auto isNil = [](const Value& slot) { return slot.isNil(); };
    return table.hash.empty() &&
           std::all_of(table.array.begin() + tableSequenceLength(table), table.array.end(), isNil);
}

// A container is made empty and handed out at once, and filled afterwards, depth first.
class Exporter {
public:
    LuaValue convertWhole(const Value& root) {
        LuaValue result = convert(root);
        while (!open.empty()) {
            copyNextEntry(*open.back());
        }
        return result;
    }

private:
    struct OpenTable {
        OpenTable(const TablePtr& table, LuaValue copy)
            : table(table.get()), walk(table), copy(std::move(copy)) {}

        const Table* table;
        TableWalk walk;
        LuaValue copy;
    };

    struct Copy {
        LuaValue container;
        bool isComplete = false;
    };

    LuaValue convert(const Value& value) {
        switch (value.type()) {
        case Value::Type::Nil:
            return {};
        case Value::Type::Integer:
            return value.integer();
        case Value::Type::Float:
            return value.get<double>();
        case Value::Type::Boolean:
            return value.get<bool>();
        case Value::Type::String:
            return value.string();
        case Value::Type::Table:
            return containerFor(value.get<TablePtr>());
        case Value::Type::Function:
            return value.get<FunctionPtr>();
        case Value::Type::UserData:
        case Value::Type::Iterator:
            failToBridge();
        }
        throw kv::runtime_error("unsupported KorvelLua value");
    }

    LuaValue containerFor(const TablePtr& table) {
        const auto [entry, isNew] = copies.try_emplace(table.get());
        Copy& copy = entry->second;
        if (isNew) {
            copy.container = isPureSequence(*table) ? LuaValue::makeArray() : LuaValue::makeMap();
            open.push_back(kv::make_unique<OpenTable>(table, copy.container));
        } else if (!copy.isComplete) {
            failToBridge();
        }
        return copy.container;
    }

    void copyNextEntry(OpenTable& current) {
        Value key;
        Value value;
        if (!current.walk.next(key, value)) {
            copies[current.table].isComplete = true;
            open.pop_back();
        } else if (current.copy.isArray()) {
            current.copy.asArray().push_back(convert(value));
        } else {
            current.copy.asMap().insert_or_assign(key.toString(), convert(value));
        }
    }

    kv::vector<kv::unique_ptr<OpenTable>> open;
    kv::unordered_map<const Table*, Copy> copies;
};

TableKey keyFromText(const kv::string& text) {
    const auto integer = text.empty() ? std::nullopt : readWholeInteger(text, kDecimal);
    return integer ? TableKey::makeInteger(*integer) : TableKey::makeString(text);
}

// A container that holds itself becomes a table that does, so here the order of filling does not matter.
class Importer {
public:
    Value convertWhole(const LuaValue& root) {
        Value result = convert(root);
        while (!unfilled.empty()) {
            const Unfilled next = unfilled.back();
            unfilled.pop_back();
            fill(*next.table, *next.container);
        }
        return result;
    }

private:
    struct Unfilled {
        Table* table;
        const LuaValue* container;
    };

    Value convert(const LuaValue& value) {
        switch (value.type()) {
        case LuaValue::Type::Nil:
            break;
        case LuaValue::Type::Integer:
            return value.asInteger();
        case LuaValue::Type::Float:
            return value.asFloat();
        case LuaValue::Type::Boolean:
            return value.asBoolean();
        case LuaValue::Type::String:
            return value.asString();
        case LuaValue::Type::Array:
            return tableFor(value, &value.asArray());
        case LuaValue::Type::Map:
            return tableFor(value, &value.asMap());
        case LuaValue::Type::Function:
            return value.asFunction();
        }
        return {};
    }

    TablePtr tableFor(const LuaValue& container, const void* address) {
        TablePtr& table = tables[address];
        if (!table) {
            table = kv::make_shared<Table>();
            unfilled.push_back({table.get(), &container});
        }
        return table;
    }

    void fill(Table& table, const LuaValue& container) {
        if (container.isArray()) {
            for (long long index = 0; const LuaValue& element : container.asArray()) {
                tableSetByKey(table, ++index, convert(element));
            }
            return;
        }
        for (const auto& [key, element] : container.asMap()) {
            tableSetByKey(table, keyFromText(key), convert(element));
        }
    }

    kv::vector<Unfilled> unfilled;
    kv::unordered_map<const void*, TablePtr> tables;
};

} // namespace

LuaValue valueToPublic(const Value& value) {
    return Exporter().convertWhole(value);
}

Value publicToValue(const LuaValue& value) {
    return Importer().convertWhole(value);
}

} // namespace korvel::lua
