#include "korvellua/runtime/indexing.h"

#include "korvellua/runtime/native_object.h"
#include "korvellua/runtime/operands.h"
#include "korvellua/runtime/operators.h"

namespace korvel::lua {
namespace {

[[noreturn, gnu::cold]] void failStringIndex(uint32_t line) {
    failRuntime(line, "string indexing only supports library methods");
}

template <typename Key>
Value stringMethod(const Key& key, uint32_t line, Environment* env) {
    const Value& library = env->interpreter.getGlobalValue(env->interpreter.stringLibrarySlot);
    const Value* method = library.isTable() ? tableFind(library.table(), key) : nullptr;
    if (!method) {
        failStringIndex(line);
    }
    return *method;
}

Value* findEntry(Table& table, const Value& key, uint32_t line) {
    return key.isString() ? findStringInHash(table, key.string())
                          : tableFind(table, requireTableKey(key, line));
}

Value* findEntry(Table& table, const ConstantKey& key, uint32_t) {
    return tableFind(table, key);
}

// The general case of the two functions below. The object may be `temporary` itself, so that is written last.
template <typename Key>
const Value& findAnywhere(const Value& object, const Key& key, uint32_t line, Environment* env,
                          Value& temporary) {
    if (!object.isTable()) {
        return temporary = indexValue(object, key, line, env);
    }
    const Value* found = findEntry(object.table(), key, line);
    return found ? *found : env->interpreter.nil;
}

template <typename Node>
const Evaluator* chooseByConstant(const Node& node) {
    return forObject(*node.object, nullptr, []<typename Object>(Object) {
        return &kEvaluatorOf<Stored<Node, findByConstant<Object, Node>>>;
    });
}

} // namespace

const Value& findByConstantAnywhere(const Value& object, const ConstantKey& key, uint32_t line,
                                    Environment* env, Value& temporary) {
    return findAnywhere(object, key, line, env, temporary);
}

const Value& findElementAnywhere(const Value& object, const Value& key, uint32_t line, Environment* env,
                                 Value& temporary) {
    return findAnywhere(object, key, line, env, temporary);
}

Value indexValue(const Value& object, const Value& key, uint32_t line, Environment* env) {
    switch (object.type()) {
    case Value::Type::Table:
        return tableGetByKey(object.table(), requireTableKey(key, line));
    case Value::Type::UserData:
        if (!key.isString()) {
            failRuntime(line, "userdata fields must be strings");
        }
        if (!object.get<NativeObjectPtr>()) {
            failRuntime(line, "native object handle is empty");
        }
        return nativeObjectField(*object.get<NativeObjectPtr>(), key.string());
    case Value::Type::String:
        if (!key.isString()) {
            failStringIndex(line);
        }
        return stringMethod(TableKey::makeString(key.string()), line, env);
    default:
        failRuntime(line, "attempt to index a ", describeValueType(object), " value");
    }
}

Value indexValue(const Value& object, const ConstantKey& key, uint32_t line, Environment* env) {
    if (object.isTable()) {
        return tableGetByKey(object.table(), key);
    }
    return object.isString() ? stringMethod(key, line, env) : indexValue(object, key.key.value(), line, env);
}

const Evaluator* chooseField(const FieldExpr& field) {
    return chooseByConstant(field);
}

const Evaluator* chooseElement(const IndexExpr& element) {
    if (element.constantKeyValid) {
        return chooseByConstant(element);
    }
    const auto withForms = []<typename Object, typename Key>(Object, Key) {
        return &kEvaluatorOf<Stored<IndexExpr, findElement<Object, Key>>>;
    };
    return forNestedElement(*element.object, *element.key, withForms, [&] {
        return forObject(*element.object, element.key.get(), [&]<typename Object>(Object) {
            return forValue(*element.key, [&]<typename Key>(Key) { return withForms(Object(), Key()); });
        });
    });
}

} // namespace korvel::lua
