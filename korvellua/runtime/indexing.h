// Reading a key of any value: a table, a userdata object, or a string, whose methods are whatever the global
// `string` holds at the moment.
#pragma once

#include "korvellua/runtime/operands.h"

namespace korvel::lua {

Value indexValue(const Value& object, const Value& key, uint32_t line, Environment* env);
Value indexValue(const Value& object, const ConstantKey& key, uint32_t line, Environment* env);

// The general case of `findByConstant`. The object may be `temporary` itself.
const Value& findByConstantAnywhere(const Value& object, const ConstantKey& key, uint32_t line,
                                    Environment* env, Value& temporary);

// The general case of `findElement`. The object may be `temporary` itself.
const Value& findElementAnywhere(const Value& object, const Value& key, uint32_t line, Environment* env,
                                 Value& temporary);

// `a[k]`. An integer key is looked for in the array part first.
template <typename Object, typename Key>
[[gnu::always_inline]] inline const Value& findElement(const IndexExpr& element, Environment* env,
                                                       Value& temporary) {
    const Value& object = Object::borrow(*element.object, env, temporary);
    Value keyTemporary;
    const Value& key = Key::borrow(*element.key, env, keyTemporary);
    if (object.isTable() && key.isInteger()) [[likely]] {
        if (const Value* found = findInArray(object.table(), key.integer())) [[likely]] {
            return *found;
        }
    }
    return findElementAnywhere(object, key, element.line, env, temporary);
}

// `a.name` or `a["name"]`. What is found in a table stays there, so `a.b[i].c` copies nothing on its way.
template <typename Object, typename Node>
[[gnu::always_inline]] inline const Value& findByConstant(const Node& node, Environment* env,
                                                          Value& temporary) {
    const Value& object = Object::borrow(*node.object, env, temporary);
    if (object.isTable()) [[likely]] {
        if (const Value* found = findCached(object.table(), node.constantKey)) [[likely]] {
            return *found;
        }
    }
    return findByConstantAnywhere(object, node.constantKey, node.line, env, temporary);
}

// Calls `choose` with the forms of the table and the key of `object[key]` where the table is itself an
// element of a local table, as in `grid[r][c]` or `d[i - 1][j]`, and each key is a local of the environment
// at hand or a number that is worked out: the routine of the outer element then reads the inner one in
// itself. Neither key can call, so nothing can change the inner table before the outer key is read. Calls
// `otherwise` where the element is none of these.
template <typename Choose, typename Otherwise>
auto forNestedElement(const Expr& object, const Expr& key, Choose choose, Otherwise otherwise) {
    if (object.kind != ExprKind::Index || as<IndexExpr>(object).constantKeyValid) {
        return otherwise();
    }
    const auto& inner = as<IndexExpr>(object);
    const auto isNearKey = [](const Expr& candidate) {
        return !candidate.mayCall && (isFrameLocal(candidate) || makesNumber(candidate));
    };
    if (!isLocalVariable(*inner.object) || !isNearKey(*inner.key) || !isNearKey(key)) {
        return otherwise();
    }
    const auto withKey = [](const Expr& candidate, auto then) {
        return isFrameLocal(candidate) ? then(FrameLocalOperand()) : then(ArithmeticOperand());
    };
    return withKey(*inner.key, [&]<typename InnerKey>(InnerKey) {
        using Element = Stored<IndexExpr, findElement<LocalOperand, InnerKey>>;
        return withKey(key, [&]<typename Key>(Key) { return choose(Element(), Key()); });
    });
}

// Calls `choose` with the form of a field or an element of a local table, at a local or a literal key, as in
// `code[pc]` or `p.x`, which a statement then reads in its own routine; or calls `otherwise` where the
// expression is none of these.
template <typename Choose, typename Otherwise>
auto forLocalTableRead(const Expr& value, Choose choose, Otherwise otherwise) {
    const bool isField = value.kind == ExprKind::Field;
    if (!isField && value.kind != ExprKind::Index) {
        return otherwise();
    }
    const Expr& object = isField ? *as<FieldExpr>(value).object : *as<IndexExpr>(value).object;
    const auto withObject = [&]<typename Object>(Object) {
        if (isField) {
            return choose(Stored<FieldExpr, findByConstant<Object, FieldExpr>>());
        }
        const auto& element = as<IndexExpr>(value);
        if (element.constantKeyValid) {
            return choose(Stored<IndexExpr, findByConstant<Object, IndexExpr>>());
        }
        return forNearOperand(
            *element.key,
            [&]<typename Key>(Key) { return choose(Stored<IndexExpr, findElement<Object, Key>>()); },
            otherwise);
    };
    // The table may be an upvalue, as a script's own tables are in its functions.
    if (!isLocalVariable(object)) {
        return otherwise();
    }
    return isFrameLocal(object) ? withObject(FrameLocalOperand()) : withObject(LocalOperand());
}

} // namespace korvel::lua
