// Reading a key of any value: a table, a userdata object, or a string, whose methods are whatever the global
// `string` holds at the moment.
#pragma once

#include "korvellua/runtime/evaluator.h"

namespace korvel::lua {

Value indexValue(const Value& object, const Value& key, uint32_t line, Environment* env);
Value indexValue(const Value& object, const ConstantKey& key, uint32_t line, Environment* env);

// The general case of `findByConstant`. The object may be `temporary` itself.
const Value& findByConstantAnywhere(const Value& object, const ConstantKey& key, uint32_t line,
                                    Environment* env, Value& temporary);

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

} // namespace korvel::lua
