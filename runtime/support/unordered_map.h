// A hash map that iterates in insertion order, which scripts can see. The entries lie in one array in that
// order; erasing leaves a hole, and the array is packed once holes outnumber entries. A small map is searched
// straight through and has no index. Inserting or erasing may move every entry.
#pragma once

#include "runtime/support/hash.h"
#include "runtime/support/pair.h"
#include "runtime/support/vector.h"

#include <bit>

namespace kv {

// Lookups take anything that `Hash` hashes and that compares with a `Key`: a view, for string keys.
template <class Key, class Value, class Hash = hash<Key>>
class unordered_map {
public:
    using value_type = pair<Key, Value>;

private:
    struct Entry {
        using relocatable = std::conditional_t<Relocatable<Key> && Relocatable<Value>, void, Entry>;

        value_type item;
        uint32_t code; // the key's hash, or kHole
    };

    template <class EntryType>
    class Iterator {
    public:
        Iterator() = default;
        Iterator(EntryType* entry, const Entry* end) : entry_(entry), end_(end) {}
        operator Iterator<const Entry>() const { return {entry_, end_}; }

        auto& operator*() const { return entry_->item; }
        auto* operator->() const { return &entry_->item; }
        Iterator& operator++() {
            do {
                ++entry_;
            } while (entry_ != end_ && entry_->code == kHole);
            return *this;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.entry_ == b.entry_; }

    private:
        EntryType* entry_ = nullptr;
        const Entry* end_ = nullptr;
    };

public:
    using iterator = Iterator<Entry>;
    using const_iterator = Iterator<const Entry>;

    unordered_map() = default;
    unordered_map(const unordered_map&) = default;
    unordered_map(unordered_map&& other) noexcept { swap(other); }
    unordered_map& operator=(unordered_map other) noexcept {
        swap(other);
        return *this;
    }

    void swap(unordered_map& other) noexcept {
        entries_.swap(other.entries_);
        index_.swap(other.index_);
        std::swap(size_, other.size_);
        std::swap(first_, other.first_);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    iterator begin() { return at(first_); }
    iterator end() { return at(entries_.size()); }
    const_iterator begin() const { return at(first_); }
    const_iterator end() const { return at(entries_.size()); }

    template <class Probe>
    iterator find(const Probe& key) {
        return at(locate(key, codeOf(key)));
    }

    template <class Probe>
    const_iterator find(const Probe& key) const {
        return at(locate(key, codeOf(key)));
    }

    // The key's value, or null.
    template <class Probe>
    const Value* lookup(const Probe& key) const {
        const size_t position = locate(key, codeOf(key));
        return position == entries_.size() ? nullptr : &entries_[position].item.second;
    }

    template <class Probe>
    Value* lookup(const Probe& key) {
        return const_cast<Value*>(std::as_const(*this).lookup(key));
    }

    template <class Probe>
    bool contains(const Probe& key) const {
        return lookup(key) != nullptr;
    }

    // The key's entry, and whether it had to be added with a value made from `args`.
    template <class Probe, class... Args>
    pair<iterator, bool> try_emplace(Probe&& key, Args&&... args) {
        const uint32_t code = codeOf(key);
        const size_t position = locate(key, code);
        const bool isNew = position == entries_.size();
        if (isNew) {
            add({{Key(std::forward<Probe>(key)), Value(std::forward<Args>(args)...)}, code});
        }
        return {at(position), isNew};
    }

    // For a key that the caller knows to be absent, which thus needs no look for it.
    template <class Probe>
    void emplace_absent(Probe&& key, Value value) {
        const uint32_t code = codeOf(key);
        add({{Key(std::forward<Probe>(key)), std::move(value)}, code});
    }

    template <class Probe>
    Value& operator[](Probe&& key) {
        return try_emplace(std::forward<Probe>(key)).first->second;
    }

    // True when the key is new.
    template <class Probe>
    bool insert_or_assign(Probe&& key, Value value) {
        const auto [entry, isNew] = try_emplace(std::forward<Probe>(key));
        entry->second = std::move(value);
        return isNew;
    }

    // True when the key was there.
    template <class Probe>
    bool erase(const Probe& key) {
        const size_t position = locate(key, codeOf(key));
        if (position == entries_.size()) {
            return false;
        }
        [[maybe_unused]] const value_type removed = eraseAt(position);
        if (position + 1 == entries_.size() && size_ > 0) {
            entries_.pop_back(); // a map that is used as a stack gathers no holes
        }
        packIfSparse();
        return true;
    }

    // Erases every item that `doomed` accepts.
    template <class Predicate>
    void erase_if(Predicate doomed) {
        for (Entry& entry : entries_) {
            if (entry.code != kHole && doomed(std::as_const(entry.item))) {
                entry = Entry{};
                --size_;
            }
        }
        pack();
    }

    void clear() { *this = unordered_map(); }
    void reserve(size_t count) { entries_.reserve(count); }

    // By position, for a walk that has to survive changes to the map. Positions count the holes too, and
    // hold through every insertion and `eraseAt`; only packing moves them.
    size_t firstPosition() const { return first_; }
    size_t endPosition() const { return entries_.size(); }

    // `endPosition()` when the key is absent.
    template <class Probe>
    size_t positionOf(const Probe& key) const {
        return locate(key, codeOf(key));
    }

    // A hole holds a default key and value.
    value_type& itemAt(size_t position) { return entries_[position].item; }

    // The item is handed back, so that it ends only when the map is in order again.
    value_type eraseAt(size_t position) {
        if (!index_.empty()) {
            unlink(position);
        }
        Entry removed = std::exchange(entries_[position], Entry{});
        --size_;
        while (first_ < entries_.size() && entries_[first_].code == kHole) {
            ++first_;
        }
        return std::move(removed.item);
    }

    void packIfSparse() {
        if (entries_.size() - size_ > size_) {
            pack();
        }
    }

private:
    static constexpr uint32_t kHole = 0;
    static constexpr uint32_t kFreeSlot = UINT32_MAX;
    static constexpr size_t kLargestUnindexed = 8;

    template <class Probe>
    static uint32_t codeOf(const Probe& key) {
        const uint32_t code = Hash()(key);
        return code == kHole ? kHole + 1 : code;
    }

    iterator at(size_t position) { return {entries_.data() + position, entries_.end()}; }
    const_iterator at(size_t position) const { return {entries_.data() + position, entries_.end()}; }

    // Multiplying by the golden ratio lets every bit of the hash choose the slot.
    size_t homeSlot(uint32_t code) const {
        return static_cast<size_t>(uint64_t{code * 0x9E3779B1u} * index_.size() >> 32);
    }
    size_t wrap(size_t slot) const { return slot & (index_.size() - 1); }

    // The position of the key's entry; the end of the array when there is none.
    template <class Probe>
    size_t locate(const Probe& key, uint32_t code) const {
        const auto matches = [&](const Entry& entry) {
            return entry.code == code && entry.item.first == key;
        };
        if (index_.empty()) {
            size_t position = 0;
            while (position < entries_.size() && !matches(entries_[position])) {
                ++position;
            }
            return position;
        }
        for (size_t slot = homeSlot(code); index_[slot] != kFreeSlot; slot = wrap(slot + 1)) {
            if (matches(entries_[index_[slot]])) {
                return index_[slot];
            }
        }
        return entries_.size();
    }

    void add(Entry&& entry) {
        entries_.push_back(std::move(entry));
        ++size_;
        if (size_ * size_t{2} <= index_.size()) {
            link(entries_.size() - 1);
        } else if (entries_.size() > kLargestUnindexed) {
            rebuildIndex();
        }
    }

    void pack() {
        const auto isHole = [](const Entry& entry) { return entry.code == kHole; };
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), isHole), entries_.end());
        first_ = 0;
        rebuildIndex();
    }

    [[gnu::noinline]] void rebuildIndex() {
        index_ = vector<uint32_t>(); // not `{}`, with which clang 14 forgets to free the old index
        if (entries_.size() <= kLargestUnindexed) {
            return;
        }
        index_.resize(std::bit_ceil(size_ * size_t{2} + 1), kFreeSlot);
        for (size_t position = 0; position < entries_.size(); ++position) {
            if (entries_[position].code != kHole) {
                link(position);
            }
        }
    }

    void link(size_t position) {
        size_t slot = homeSlot(entries_[position].code);
        while (index_[slot] != kFreeSlot) {
            slot = wrap(slot + 1);
        }
        index_[slot] = static_cast<uint32_t>(position);
    }

    // Later slots of the same run move up into the gap, so that the index never holds a marker for the dead.
    void unlink(size_t position) {
        size_t gap = homeSlot(entries_[position].code);
        while (index_[gap] != position) {
            gap = wrap(gap + 1);
        }
        for (size_t slot = wrap(gap + 1); index_[slot] != kFreeSlot; slot = wrap(slot + 1)) {
            if (wrap(slot - homeSlot(entries_[index_[slot]].code)) >= wrap(slot - gap)) {
                index_[gap] = index_[slot];
                gap = slot;
            }
        }
        index_[gap] = kFreeSlot;
    }

    vector<Entry> entries_;
    vector<uint32_t> index_; // positions in `entries_`; a power of two in size and at most half full
    uint32_t size_ = 0;
    uint32_t first_ = 0; // the first entry that is no hole
};

} // namespace kv
