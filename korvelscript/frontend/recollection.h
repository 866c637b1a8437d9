// What a scalar attempt has evaluated so far. If the attempt declines, the Variable evaluator goes over the
// same expression and takes these results as they are, so no call is made twice and an operand that was read
// before a call keeps the value that it had.
#pragma once

#include "korvelscript/frontend/expression.h"
#include "runtime/support/pointers.h"

struct DeclinedCall;

class Recollection {
public:
    struct Entry {
        const Expression* node;
        FastScalarValue scalar; // what the scalar evaluator answered
        bool hasValue;
        Variable value;
        kv::unique_ptr<DeclinedCall> declinedCall;
    };
    using Entries = kv::vector<Entry>;

    // Evaluations nest, so they share one stack of entries. A scalar that the attempt finds for `root`, the
    // whole of what it attempts, is the attempt's answer, and nothing comes back for it.
    explicit Recollection(Entries& sharedStack, const Expression* root = nullptr)
        : entries(sharedStack), first(entries.size()), attempted(root) {}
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
        if (&node == attempted && scalar) {
            return;
        }
        entries.push_back({&node, scalar, isValue, fastScalarToVariable(scalar), nullptr});
    }

    // Not inlined: its entry would take room in a frame that calls run on top of.
    [[gnu::noinline]] void keepValue(const Expression& node, const Variable& value) {
        const Entry* attempted = find(node);
        const FastScalarValue scalar = attempted != nullptr ? attempted->scalar : kDeclined;
        entries.push_back({&node, scalar, true, value, nullptr});
    }

    void keepDeclinedCall(const Expression& node, kv::unique_ptr<DeclinedCall> call) {
        entries.push_back({&node, kDeclined, false, Variable(), std::move(call)});
    }

    // These two carry the entries over to a later evaluation of the same expression.
    void moveTo(Entries& saved) {
        for (size_t i = first; i < entries.size(); ++i) {
            saved.push_back(std::move(entries[i]));
        }
    }

    void moveFrom(Entries& saved) {
        for (Entry& entry : saved) {
            entries.push_back(std::move(entry));
        }
    }

private:
    Entries& entries;
    size_t first;
    const Expression* attempted;
};

// A call that the attempt got ready but had no scalar from. It is not finished on the spot, because the
// Variable evaluator may never come to it: `0 or f()` is 0 there.
struct DeclinedCall {
    Variable callee;
    kv::vector<Variable> arguments;
    Recollection::Entries evaluated; // in the body of a callee in fast mode
};
