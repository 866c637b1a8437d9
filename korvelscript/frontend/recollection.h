// What a scalar attempt has evaluated so far. If the attempt declines, the Variable evaluator goes over the
// same expression and takes these results as they are, so no call is made twice and an operand that was read
// before a call keeps the value that it had.
#pragma once

#include "korvelscript/frontend/expression.h"

class Recollection {
public:
    struct Entry {
        const Expression* node;
        FastScalarValue scalar; // what the scalar evaluator answered
        bool hasValue;
        Variable value;
    };

    // Evaluations nest, so they share one stack of entries.
    explicit Recollection(kv::vector<Entry>& sharedStack) : entries(sharedStack), first(entries.size()) {}
    Recollection(const Recollection&) = delete;
    Recollection& operator=(const Recollection&) = delete;
    ~Recollection() { entries.truncate(first); }

    // The newest entry for the node, good until anything more is evaluated; null when there is none.
    const Entry* find(const Expression& node) const {
        for (size_t i = entries.size(); i > first; --i) {
            if (entries[i - 1].node == &node) {
                return &entries[i - 1];
            }
        }
        return nullptr;
    }

    // With `isValue`, the scalar is also what the Variable evaluator would give.
    void keepScalar(const Expression& node, FastScalarValue scalar, bool isValue) {
        entries.push_back({&node, scalar, isValue, fastScalarToVariable(scalar)});
    }

    void keepValue(const Expression& node, Variable value) {
        const Entry* attempted = find(node);
        entries.push_back(
            {&node, attempted != nullptr ? attempted->scalar : FastScalarValue(), true, std::move(value)});
    }

private:
    kv::vector<Entry>& entries;
    size_t first;
};
