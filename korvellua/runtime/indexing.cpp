// Reading `object.name` and `object[key]`. The result is a reference into the table, so `a.b[i].c` copies
// nothing on its way. `object` may itself be `temporary`, which is therefore written last.
#include "korvellua/runtime/evaluate.h"
#include "korvellua/runtime/native_object.h"
#include "korvellua/runtime/operators.h"

namespace korvel::lua {
namespace {

[[noreturn, gnu::cold]] void failStringIndex(uint32_t line) {
    failRuntime(line, "string indexing only supports library methods");
}

} // namespace

[[gnu::noinline]] const Value& LuaVM::Impl::borrowField(const FieldExpr& field, Environment* env,
                                                        Value& temporary) {
    requireStack(field.line);
    const Value& object = borrow(*field.object, env, temporary);
    if (object.isTable()) [[likely]] {
        return orNil(tableFind(object.table(), field.constantKey));
    }
    return indexValue(object, field.constantKey, field.line, temporary);
}

[[gnu::noinline]] const Value& LuaVM::Impl::borrowElement(const IndexExpr& element, Environment* env,
                                                          Value& temporary) {
    requireStack(element.line);
    const Value& object = borrowBefore(*element.key, *element.object, env, temporary);
    if (element.constantKeyValid) {
        return indexValue(object, element.constantKey, element.line, temporary);
    }
    Value keyTemporary;
    const Value& key = borrow(*element.key, env, keyTemporary);
    if (object.isTable() && key.isInteger()) [[likely]] {
        return orNil(tableFind(object.table(), key.integer()));
    }
    return indexValue(object, key, element.line, temporary);
}

[[gnu::noinline]] const Value& LuaVM::Impl::indexValue(const Value& object, const ConstantKey& key,
                                                       uint32_t line, Value& temporary) {
    if (object.isTable()) {
        return orNil(tableFind(object.table(), key));
    }
    return object.isString() ? findStringMethod(key, line)
                             : indexValue(object, key.key.value(), line, temporary);
}

[[gnu::noinline]] const Value& LuaVM::Impl::indexValue(const Value& object, const Value& key, uint32_t line,
                                                       Value& temporary) {
    switch (object.type()) {
    case Value::Type::Table:
        return orNil(tableFind(object.table(), requireTableKey(key, line)));
    case Value::Type::UserData:
        if (!key.isString()) {
            failRuntime(line, "userdata fields must be strings");
        }
        if (!object.get<NativeObjectPtr>()) {
            failRuntime(line, "native object handle is empty");
        }
        return temporary = nativeObjectField(*object.get<NativeObjectPtr>(), key.string());
    case Value::Type::String:
        if (!key.isString()) {
            failStringIndex(line);
        }
        return findStringMethod(TableKey::makeString(key.string()), line);
    default:
        failRuntime(line, "attempt to index a ", describeValueType(object), " value");
    }
}

// The methods of a string are whatever the global `string` holds at the moment.
template <typename Key>
const Value& LuaVM::Impl::findStringMethod(const Key& key, uint32_t line) {
    const Value& library = getGlobalValue(stringLibrarySlot);
    const Value* method = library.isTable() ? tableFind(library.table(), key) : nullptr;
    if (!method) {
        failStringIndex(line);
    }
    return *method;
}

} // namespace korvel::lua
