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

// A container is made empty and handed out at once, and filled afterwards, depth first. So the tables being
// filled are the path from the root to the current one, and a table met again on that path contains itself.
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

    // A table reached twice is copied twice, as two places in C++ are two arrays.
    LuaValue containerFor(const TablePtr& table) {
        if (!onPath.try_emplace(table.get()).second) {
            failToBridge();
        }
        LuaValue copy = isPureSequence(*table) ? LuaValue::makeArray() : LuaValue::makeMap();
        open.push_back(kv::make_unique<OpenTable>(table, copy));
        return copy;
    }

    void copyNextEntry(OpenTable& current) {
        Value key;
        Value value;
        if (!current.walk.next(key, value)) {
            onPath.erase(current.table);
            open.pop_back();
        } else if (current.copy.isArray()) {
            current.copy.asArray().push_back(convert(value));
        } else {
            current.copy.asMap().insert_or_assign(key.toString(), convert(value));
        }
    }

    kv::vector<kv::unique_ptr<OpenTable>> open;
    kv::unordered_map<const Table*, bool> onPath;
};

TableKey keyFromText(const kv::string& text) {
    const auto integer = text.empty() ? std::nullopt : readWholeInteger(text, kDecimal);
    return integer ? TableKey::makeInteger(*integer) : TableKey::makeString(text);
}

// The same walk the other way: each array or map becomes a table of its own, filled depth first, and one
// that is met again while it is being filled contains itself.
class Importer {
public:
    Value convertWhole(const LuaValue& root) {
        Value result = convert(root);
        while (!open.empty()) {
            fillNextEntry(open.back());
        }
        return result;
    }

private:
    struct OpenContainer {
        Table* table;
        const void* container;
        const LuaValue::Array* array; // null for a map
        size_t index = 0;
        LuaValue::Map::const_iterator entry = {};
        LuaValue::Map::const_iterator end = {};
    };

    [[noreturn, gnu::cold]] static void failToBridge() {
        throw kv::runtime_error("value cannot be bridged into KorvelLua");
    }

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
            return tableFor(&value.asArray(), &value.asArray(), nullptr);
        case LuaValue::Type::Map:
            return tableFor(&value.asMap(), nullptr, &value.asMap());
        case LuaValue::Type::Function:
            return value.asFunction();
        }
        return {};
    }

    TablePtr tableFor(const void* container, const LuaValue::Array* array, const LuaValue::Map* map) {
        if (!onPath.try_emplace(container).second) {
            failToBridge();
        }
        TablePtr table = kv::make_shared<Table>();
        OpenContainer opened{table.get(), container, array};
        if (map) {
            opened.entry = map->begin();
            opened.end = map->end();
        }
        open.push_back(opened);
        return table;
    }

    // Converting may grow `open` and move `current`, so all that is needed of it is read first.
    void fillNextEntry(OpenContainer& current) {
        Table& table = *current.table;
        if (current.array && current.index < current.array->size()) {
            const LuaValue& element = (*current.array)[current.index];
            const auto key = static_cast<long long>(++current.index);
            tableSetByKey(table, key, convert(element));
        } else if (!current.array && current.entry != current.end) {
            const auto& [text, element] = *current.entry;
            ++current.entry;
            const TableKey key = keyFromText(text);
            tableSetByKey(table, key, convert(element));
        } else {
            onPath.erase(current.container);
            open.pop_back();
        }
    }

    kv::vector<OpenContainer> open;
    kv::unordered_map<const void*, bool> onPath;
};

} // namespace

LuaValue valueToPublic(const Value& value) {
    return Exporter().convertWhole(value);
}

Value publicToValue(const LuaValue& value) {
    return Importer().convertWhole(value);
}

} // namespace korvel::lua
