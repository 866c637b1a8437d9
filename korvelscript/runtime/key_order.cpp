/*
 * Keeps the keys of a table sorted in a tree whose nodes are at most 64 entries wide between
 * changes. The constructor sorts all texts once and builds the tree from them; later changes
 * follow a single path down from the root. Each node on that path is first made unshared, so other
 * copies of the order keep what they had. A child that grows too wide is split by its parent, and
 * a root that does so gets a new root above it.
 */
#include "korvelscript/runtime/key_order.h"

#include "runtime/support/sort.h"

#include <algorithm>

namespace {

// So wide that the recursion here goes only a few calls deep.
constexpr size_t kWidestNode = 64;

KeyOrder::Key keyFor(const kv::string& text) {
    const Variable number = parseNumber(text);
    return {text, number.isNil() ? Variable(text) : number};
}

// The result refers to `text` and must not outlive it.
auto below(const kv::string& text) {
    return [&text](const KeyOrder::Key& key) { return key.text < text; };
}

kv::vector<kv::string> sortedTextsOf(const Table& table) {
    kv::vector<kv::string> texts;
    texts.reserve(table.size());
    for (const auto& entry : table) {
        texts.push_back(entry.first);
    }
    kv::stable_sort(texts.begin(), texts.end());
    return texts;
}

// For writing: a copy takes the place of an object that has other owners.
template <class T>
T& unshared(kv::shared_ptr<T>& pointer) {
    if (pointer.use_count() > 1) {
        // This copies a node's child pointers but not the children. They gain an owner, and so are
        // copied in their turn if the change goes down to them.
        pointer = kv::make_shared<T>(*pointer);
    }
    return *pointer;
}

// Of 65 items, 32 stay and 33 are taken. An empty vector yields another, so splitChild needs no
// separate case for leaves.
template <class T>
kv::vector<T> takeUpperHalf(kv::vector<T>& items) {
    kv::vector<T> upper(items.begin() + items.size() / 2, items.end());
    items.truncate(items.size() / 2);
    return upper;
}

} // namespace

kv::shared_ptr<KeyOrder::Node> KeyOrder::Node::build(kv::span<const kv::string> sortedTexts) {
    auto node = kv::make_shared<Node>();
    if (sortedTexts.size() <= kWidestNode) {
        node->keys.reserve(sortedTexts.size());
        for (const kv::string& text : sortedTexts) {
            node->keys.push_back(keyFor(text));
        }
        return node;
    }
    size_t keysInChild = kWidestNode;
    // Widens the share of each child until 64 children are enough. For 5000 texts it stops at
    // 4096, giving one child with 4096 and one with 904.
    while (keysInChild * kWidestNode < sortedTexts.size()) {
        keysInChild *= kWidestNode;
    }
    for (auto rest = sortedTexts; !rest.empty(); rest = rest.subspan(keysInChild)) {
        node->children.push_back(build({rest.data(), std::min(rest.size(), keysInChild)}));
    }
    return node;
}

// The last child when every key is passed.
template <class Test>
size_t KeyOrder::Node::childFor(Test isPassed) const {
    const auto isWhollyPassed = [&](const kv::shared_ptr<Node>& child) { return isPassed(child->lastKey()); };
    return std::partition_point(children.begin(), children.end() - 1, isWhollyPassed) - children.begin();
}

// childFor picks the first child whose last key is not passed, so the result is empty only when no
// key in the tree is left.
template <class Test>
KeyOrder::Place KeyOrder::Node::search(Test isPassed) const {
    if (!children.empty()) {
        return children[childFor(isPassed)]->search(isPassed);
    }
    return Place(keys).subspan(std::partition_point(keys.begin(), keys.end(), isPassed) - keys.begin());
}

bool KeyOrder::Node::insert(const kv::string& text) {
    if (children.empty()) {
        const Key* const place = std::partition_point(keys.begin(), keys.end(), below(text));
        const bool isNew = place == keys.end() || place->text != text;
        if (isNew) {
            keys.insert(place, keyFor(text));
        }
        return isNew;
    }
    const size_t child = childFor(below(text));
    const bool isNew = unshared(children[child]).insert(text);
    // An insertion widens a child by one at most, so one split is enough. It widens this node in
    // turn, which the caller checks.
    if (children[child]->width() > kWidestNode) {
        splitChild(child);
    }
    return isNew;
}

// Nodes that have shrunk are not joined. Each goes with its last key.
bool KeyOrder::Node::erase(const kv::string& text) {
    if (children.empty()) {
        const Key* const place = std::partition_point(keys.begin(), keys.end(), below(text));
        const bool found = place != keys.end() && place->text == text;
        if (found) {
            keys.erase(place);
        }
        return found;
    }
    const size_t child = childFor(below(text));
    const bool found = unshared(children[child]).erase(text);
    // An empty child must go, because lastKey needs a last entry in each node. If it was the only
    // one, this node's width is now 0 and its parent drops it too; a root is left as an empty
    // leaf.
    if (children[child]->width() == 0) {
        children.erase(&children[child]);
    }
    return found;
}

// The child is halved where it lies, so it must already be unshared.
void KeyOrder::Node::splitChild(size_t child) {
    Node& lower = *children[child];
    Node upper{takeUpperHalf(lower.keys), takeUpperHalf(lower.children)};
    children.insert(children.begin() + child + 1, kv::make_shared<Node>(std::move(upper)));
}

KeyOrder::KeyOrder(const Table& table) : root(Node::build(sortedTextsOf(table))), count(table.size()) {}

KeyOrder::Place KeyOrder::first() const {
    const Node* node = root.get();
    while (!node->children.empty()) {
        node = node->children.front().get();
    }
    return node->keys;
}

KeyOrder::Place KeyOrder::find(const kv::string& text) const {
    const Place place = root->search(below(text));
    return !place.empty() && place.front().text == text ? place : Place();
}

// Passes `text` itself as well, and works even if that key has been removed.
KeyOrder::Place KeyOrder::above(const kv::string& text) const {
    return root->search([&](const Key& key) { return key.text <= text; });
}

void KeyOrder::insert(const kv::string& text) {
    count += unshared(root).insert(text) ? 1 : 0;
    if (root->width() > kWidestNode) {
        root = kv::make_shared<Node>(Node{{}, {root}});
        root->splitChild(0);
    }
}

void KeyOrder::erase(const kv::string& text) {
    count -= unshared(root).erase(text) ? 1 : 0;
}
