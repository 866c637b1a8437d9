// A growable array. An element handed to `push_back`, `insert` or `resize` may be one of the vector's own:
// it is read before anything moves.
#pragma once

#include "runtime/platform/memory.h"
#include "runtime/support/expect.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <utility>

namespace kv {

// An object whose bytes may be moved to another address as they are. A class says so with a member type.
template <class T>
concept Relocatable = std::is_trivially_copyable_v<T> || std::is_void_v<typename T::relocatable>;

// Elements 0 to `size_ - 1` are live objects in one heap block, and the slots from there to
// `capacity_` are raw memory, so elements begin by placement new in `construct` and end by an
// explicit destructor call. Growth goes through `reserve`, which may change the block's address,
// so no pointer or iterator should be kept across it.
template <class T>
class vector {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    constexpr vector() = default;
    explicit vector(size_t count) { resize(count); }
    vector(size_t count, const T& fill) { resize(count, fill); }
    vector(const T* first, const T* last) { append(first, last); }
    vector(std::initializer_list<T> elements) : vector(elements.begin(), elements.end()) {}

    vector(const vector& other) : vector(other.begin(), other.end()) {}
    vector(vector&& other) noexcept { swap(other); }
    // Taking `other` by value serves copy, move and self-assignment alike: the swap hands the old
    // elements to the parameter, whose destructor releases them.
    vector& operator=(vector other) noexcept {
        swap(other);
        return *this;
    }
    ~vector() {
        if (data_) {
            clear();
            kv::free(data_);
        }
    }

    void swap(vector& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }

    T* data() { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    T& front() { return (*this)[0]; }
    // On an empty vector `size_ - 1` wraps to 4294967295, which fails the bounds check.
    T& back() { return (*this)[size_ - 1]; }
    T& operator[](size_t index) {
        detail::expect(index < size_);
        return data_[index];
    }

    const T* data() const { return data_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size_ - 1]; }
    const T& operator[](size_t index) const {
        detail::expect(index < size_);
        return data_[index];
    }

    // Room for `capacity` elements, and no more than that.
    void reserve(size_t capacity) {
        if (capacity > capacity_ && !reallocate(capacity)) {
            moveTo(allocateArray<T>(capacity), capacity);
        }
    }

    void resize(size_t size) {
        truncate(size);
        growTo(size);
        while (size_ < size) {
            construct();
        }
    }

    void resize(size_t size, T fill) {
        truncate(size);
        growTo(size);
        while (size_ < size) {
            construct(fill);
        }
    }

    // Drops the elements from position `size` on, last first.
    void truncate(size_t size) {
        while (size_ > size) {
            pop_back();
        }
    }

    void clear() { truncate(0); }

    void push_back(const T& element) { emplace_back(element); }
    void push_back(T&& element) { emplace_back(std::move(element)); }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == capacity_) [[unlikely]] {
            // The element is built before the storage moves, because the arguments may refer into
            // the old block, which `reserve` frees.
            return growAndPush(T(std::forward<Args>(args)...));
        }
        return construct(std::forward<Args>(args)...);
    }

    void pop_back() {
        detail::expect(size_ > 0);
        data_[--size_].~T();
    }

    // The range must not be part of this vector.
    void append(const T* first, const T* last) {
        growTo(size_ + static_cast<size_t>(last - first));
        for (; first != last; ++first) {
            construct(*first);
        }
    }

    T* insert(const T* position, T element) {
        // An index survives the reallocation that `emplace_back` may cause, and `position` does
        // not. Inserting x at 1 in a b c first gives a b c x; `moveElement` then brings x to 1 and
        // shifts b and c up.
        const auto index = position - data_;
        emplace_back(std::move(element));
        moveElement(end() - 1, data_ + index);
        return data_ + index;
    }

    T* erase(const T* position) {
        T* gap = data_ + (position - data_);
        // The erased element travels to the end and is destroyed there, once the gap is closed.
        // `position` must point at an element, not at `end()`.
        moveElement(gap, end() - 1);
        pop_back();
        return gap;
    }

    T* erase(const T* first, const T* last) {
        T* gap = data_ + (first - data_);
        // Without this check an empty range would move every later element onto itself. Erasing 1
        // and 2 out of six elements moves three down to 1, and the move ends at 4, the new size.
        if (first != last) {
            truncate(static_cast<size_t>(std::move(gap + (last - first), end(), gap) - data_));
        }
        return gap;
    }

    friend bool operator==(const vector& a, const vector& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr size_t kFirstCapacity = 4;
    static constexpr size_t kLargeBlock = 4096;

    template <class... Args>
    T& construct(Args&&... args) {
        T* element = new (data_ + size_) T(std::forward<Args>(args)...);
        ++size_;
        return *element;
    }

    size_t doubledCapacity() const { return capacity() > SIZE_MAX / 2 ? SIZE_MAX : capacity() * 2; }

    void growTo(size_t size) {
        if (size > capacity_) {
            // Doubling keeps many small appends cheap, and a larger need is met exactly: from a
            // capacity of 4, a need of 5 gives 8 and a need of 20 gives 20.
            reserve(std::max(size, doubledCapacity()));
        }
    }

    [[gnu::noinline]] T& growAndPush(T&& element) {
        reserve(capacity_ == 0 ? kFirstCapacity : doubledCapacity());
        return construct(std::move(element));
    }

    // The host can often extend a large block where it lies, which saves the copy and half the memory.
    bool reallocate(size_t capacity) {
        // The content may be moved as bytes, so only relocatable elements qualify, and the new
        // byte count must fit in 32 bits. On null the members are unchanged, and `reserve` moves
        // the elements one by one.
        const bool suits =
            Relocatable<T> && capacity_ * sizeof(T) >= kLargeBlock && capacity <= UINT32_MAX / sizeof(T);
        void* storage = suits ? kv::realloc(data_, capacity * sizeof(T)) : nullptr;
        if (storage) {
            data_ = static_cast<T*>(storage);
            capacity_ = static_cast<uint32_t>(capacity);
        }
        return storage != nullptr;
    }

    // The elements in between shift by one to make way.
    static void moveElement(T* from, T* to) {
        if (from == to) {
            return;
        }
        T element = std::move(*from);
        // Moving 3 to 1 gives source 1, target 2 and count 2: the elements at 1 and 2 go up to 2
        // and 3.
        T* const source = from < to ? from + 1 : to;
        T* const target = from < to ? from : to + 1;
        const auto count = static_cast<size_t>(from < to ? to - from : from - to);
        if constexpr (Relocatable<T>) {
            from->~T();
            __builtin_memmove(static_cast<void*>(target), source, count * sizeof(T));
            // The bytes still lying at `to` belong to an object that now lives in the next slot.
            // Assigning to them could release what that object owns, so a new one is built over
            // them.
            new (to) T(std::move(element));
        } else {
            if (target < source) {
                std::move(source, source + count, target);
            } else {
                // Shifting up starts at the far end, or an element would be overwritten before it
                // was moved.
                std::move_backward(source, source + count, target + count);
            }
            *to = std::move(element);
        }
    }

    // `storage` must have room for `size_` elements. Each one is destroyed right after it is
    // moved, so the old block holds no live object when it is freed.
    void moveTo(T* storage, size_t capacity) {
        for (T* target = storage; T & element : *this) {
            new (target++) T(std::move(element));
            element.~T();
        }
        if (data_) {
            kv::free(data_);
        }
        data_ = storage;
        capacity_ = static_cast<uint32_t>(capacity);
    }

    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

} // namespace kv
