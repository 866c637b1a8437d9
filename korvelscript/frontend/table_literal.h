// What a table literal builds, whichever evaluator reads it.
#pragma once

#include "korvelscript/runtime/variable.h"
#include "runtime/numbers/number_text.h"

#include <utility>

// A `{...}` literal, which is an array until it meets a key.
class TableLiteral {
public:
    void addPositional(Variable value) {
        ++positionalCount;
        if (hasKeys) {
            entries[kv::to_string(positionalCount)] = std::move(value);
        } else {
            positional.push_back(std::move(value));
        }
    }

    void addKeyed(const kv::string& key, Variable value) {
        if (!std::exchange(hasKeys, true)) {
            for (Variable& earlier : positional) {
                entries.try_emplace(kv::to_string(entries.size() + 1), std::move(earlier));
            }
        }
        entries[key] = std::move(value);
    }

    Variable finish() {
        return hasKeys || positional.empty() ? Variable(std::move(entries)) : Variable(std::move(positional));
    }

private:
    Array positional;
    Table entries;
    size_t positionalCount = 0;
    bool hasKeys = false;
};
