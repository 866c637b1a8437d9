// The `==` of two arrays or two maps. Nested containers wait on a list and not on the processor's stack, so
// any depth can be compared. A pair that can be reached in more than one way is compared only once, which
// also ends every cycle.
#include "korvelnoxa/runtime/operators.h"

namespace korvel::ruby {
namespace {

class DeepComparison {
public:
    bool equal(const RubyValue& a, const RubyValue& b) {
        bool same = contentsEqual(a, b);
        while (same && !waiting.empty()) {
            const auto [left, right] = waiting.back();
            waiting.pop_back();
            same = contentsEqual(*left, *right);
        }
        return same;
    }

private:
    struct Addresses {
        bool operator==(const Addresses&) const = default;

        const void* a;
        const void* b;
    };

    struct HashAddresses {
        uint32_t operator()(Addresses pair) const {
            const kv::hash<const void*> hash;
            return hash(pair.a) * kv::detail::kFnvPrime ^ hash(pair.b);
        }
    };

    bool contentsEqual(const RubyValue& a, const RubyValue& b) {
        return a.isArray() ? arraysEqual(a.asArray(), b.asArray()) : mapsEqual(a.asMap(), b.asMap());
    }

    bool arraysEqual(const RubyValue::Array& a, const RubyValue::Array& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [this](const RubyValue& x, const RubyValue& y) { return mayBeEqual(x, y); });
    }

    bool mapsEqual(const RubyValue::Map& a, const RubyValue::Map& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a) {
            const RubyValue* other = b.lookup(key);
            if (!other || !mayBeEqual(value, *other)) {
                return false;
            }
        }
        return true;
    }

    bool mayBeEqual(const RubyValue& a, const RubyValue& b) {
        if (!a.isContainer() || a.kind() != b.kind()) {
            return valuesEqual(a, b);
        }
        if (a.isArray() ? isNewPair<RubyValue::ArrayPtr>(a, b) : isNewPair<RubyValue::MapPtr>(a, b)) {
            waiting.push_back({&a, &b});
        }
        return true;
    }

    template <class Pointer>
    bool isNewPair(const RubyValue& a, const RubyValue& b) {
        const Pointer& left = a.get<Pointer>();
        const Pointer& right = b.get<Pointer>();
        const bool isShared = left.use_count() > 1 || right.use_count() > 1;
        return !isShared || seen.try_emplace(Addresses{left.get(), right.get()}).second;
    }

    kv::vector<kv::pair<const RubyValue*, const RubyValue*>> waiting;
    kv::unordered_map<Addresses, kv::monostate, HashAddresses> seen;
};

} // namespace

[[gnu::noinline]] bool containersEqual(const RubyValue& a, const RubyValue& b) {
    return DeepComparison().equal(a, b);
}

} // namespace korvel::ruby
