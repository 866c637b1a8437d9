// The keys of a table in the order of their bytes, which is the order in which scripts walk them.
//
// They lie in the leaves of a wide tree, so adding or removing one moves only its neighbours. A copy shares
// the nodes until either side changes one: a loop takes a copy for nothing, and its body may then do anything
// to the table.
#pragma once

#include "korvelscript/runtime/variable.h"

#include <iterator>

class KeyOrder {
public:
    struct Key {
        using relocatable = void; // see vector.h

        kv::string text;
        Variable value; // what a script receives: a number if the text reads as one
    };

    // A key and the others that follow it in its leaf; empty for no key. Good until the order changes.
    using Place = kv::span<const Key>;

    struct Iterator {
        const Key& operator*() const { return place.front(); }
        void operator++() { place = order.after(place); }
        bool operator==(std::default_sentinel_t) const { return place.empty(); }

        const KeyOrder& order;
        Place place;
    };

    explicit KeyOrder(const Table& table);

    size_t size() const { return count; }
    Iterator begin() const { return {*this, first()}; }
    std::default_sentinel_t end() const { return {}; }

    Place first() const;
    Place find(const kv::string& text) const;
    // `place` must hold a key.
    Place after(Place place) const { return place.size() > 1 ? place.subspan(1) : above(place.front().text); }

    // Neither minds when there is nothing to do.
    void insert(const kv::string& text);
    void erase(const kv::string& text);

private:
    // A leaf has only keys, any other node only children. None but the root is ever empty.
    struct Node {
        kv::vector<Key> keys;
        kv::vector<kv::shared_ptr<Node>> children;

        static kv::shared_ptr<Node> build(kv::span<const kv::string> sortedTexts);

        size_t width() const { return keys.size() + children.size(); }
        const Key& lastKey() const { return children.empty() ? keys.back() : children.back()->lastKey(); }

        // Each looks for the first key that `isPassed` rejects.
        template <class Test>
        size_t childFor(Test isPassed) const;
        template <class Test>
        Place search(Test isPassed) const;

        // Each is true when it changed something.
        bool insert(const kv::string& text);
        bool erase(const kv::string& text);
        void splitChild(size_t child);
    };

    Place above(const kv::string& text) const;

    kv::shared_ptr<Node> root;
    size_t count;
};
