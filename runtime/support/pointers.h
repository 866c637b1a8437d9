// Owning pointers. A shared object lives right behind its counts, so a `shared_ptr` is a single pointer
// and comes only from `make_shared`. Releasing through any of them takes bounded stack (see release.h).
#pragma once

#include "runtime/platform/memory.h"
#include "runtime/support/counted.h"
#include "runtime/support/expect.h"
#include "runtime/support/release.h"

#include <concepts>
#include <new>
#include <type_traits>
#include <utility>

namespace kv {

namespace detail {

// Header in front of a shared object. `references`, from Counted, decides when the object ends,
// and `weakReferences` when the memory goes. With one shared_ptr and two weak_ptrs the latter is
// 3; once the object has ended it is 2, and the block stays until both are gone.
struct SharedBlock : Counted {
    uint32_t weakReferences; // plus one for as long as the object lives
    Destroy destroy;         // ends the object and gives up that one

    void* object() { return this + 1; }
    // Steps back over the header, so the address must be that of the whole object, not of a member
    // or of a base at an offset.
    static SharedBlock* of(const void* object) {
        return static_cast<SharedBlock*>(const_cast<void*>(object)) - 1;
    }

    [[gnu::noinline]] void dropWeak() noexcept {
        if (--weakReferences == 0) {
            free(this);
        }
    }
};

template <class T>
void destroyShared(void* object) {
    static_cast<T*>(object)->~T();
    // The object's own weak count goes last. If the object holds a weak_ptr to itself, the
    // destructor drops that count, and the block must not be freed while the destructor still
    // runs.
    SharedBlock::of(object)->dropWeak();
}

} // namespace detail

template <class T>
class shared_ptr {
public:
    using relocatable = void; // see vector.h

    constexpr shared_ptr() = default;
    constexpr shared_ptr(std::nullptr_t) {}
    shared_ptr(const shared_ptr& other) noexcept : block_(other.block_) { detail::retain(block_); }
    shared_ptr(shared_ptr&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}

    // To a const object, or to a base class that starts at the object's own address.
    template <class U>
    requires(!std::same_as<U, T> && std::convertible_to<U*, T*>) shared_ptr(shared_ptr<U> other)
    noexcept {
        // `get()` works out the address from the block alone, so a base at an offset would be read
        // from the wrong place. A null pointer passes the check.
        detail::expect(static_cast<const void*>(static_cast<T*>(other.get())) == other.get());
        block_ = std::exchange(other.block_, nullptr);
    }

    // The argument already holds its own reference, so self-assignment keeps the object alive. The
    // old block leaves in `other` and is released only after `block_` has its new value.
    shared_ptr& operator=(shared_ptr other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~shared_ptr() {
        if (detail::drop(block_)) {
            dispose(block_);
        }
    }

    // Another owner of an object that `make_shared` made and that is still owned.
    static shared_ptr sharing(T& object) {
        shared_ptr result(detail::SharedBlock::of(&object));
        // The private constructor adopts a block without counting, so the new owner is added here.
        ++result.block_->references;
        return result;
    }

    T* get() const { return block_ ? operator->() : nullptr; }
    T& operator*() const { return *operator->(); }
    T* operator->() const {
        detail::expect(block_ != nullptr);
        return static_cast<T*>(block_->object());
    }

    explicit operator bool() const { return block_ != nullptr; }
    uint32_t use_count() const { return block_ ? block_->references : 0; }
    void reset() { *this = nullptr; }

    friend bool operator==(const shared_ptr& a, const shared_ptr& b) { return a.block_ == b.block_; }

    // Uses the function stored in the block, so a pointer to a base or const type still ends the
    // object as the type it was made with.
    static void dispose(detail::Counted* counted) noexcept {
        auto* block = static_cast<detail::SharedBlock*>(counted);
        detail::releaseNested(block->object(), block->destroy);
    }

private:
    template <class>
    friend class shared_ptr;
    template <class>
    friend class weak_ptr;
    template <class U, class... Args>
    friend shared_ptr<U> make_shared(Args&&... args);

    explicit shared_ptr(detail::SharedBlock* block) : block_(block) {}

    detail::SharedBlock* block_ = nullptr;
};

template <class T, class... Args>
shared_ptr<T> make_shared(Args&&... args) {
    // The object begins right behind the header, so it can count on no stricter alignment than the
    // header's.
    static_assert(alignof(T) <= alignof(detail::SharedBlock));
    using Object = std::remove_const_t<T>;
    // Until the constructor has succeeded, releasing the block destroys nothing.
    auto* block = new (allocateObject(sizeof(detail::SharedBlock) + sizeof(T)))
        detail::SharedBlock{{1}, 1, detail::destroyShared<char>};
    // Owns the block before the object exists. If the constructor throws, `result` gives up the
    // only reference, and `destroyShared<char>` ends nothing and frees the block.
    shared_ptr<T> result(block);
    new (block->object()) Object(std::forward<Args>(args)...);
    block->destroy = detail::destroyShared<Object>;
    return result;
}

// Keeps the block but not the object: its weak count lets `references` still be read after the
// object has ended.
template <class T>
class weak_ptr {
public:
    constexpr weak_ptr() = default;
    weak_ptr(const shared_ptr<T>& owner) noexcept : weak_ptr(owner.block_) {}
    weak_ptr(const weak_ptr& other) noexcept : weak_ptr(other.block_) {}
    weak_ptr(weak_ptr&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    weak_ptr& operator=(weak_ptr other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~weak_ptr() {
        if (block_) {
            block_->dropWeak();
        }
    }

    bool expired() const { return !block_ || block_->references == 0; }
    shared_ptr<T> lock() const {
        // Adds an owner only while at least one is left, so an object that has ended is not
        // revived.
        return expired() ? nullptr : shared_ptr<T>::sharing(*static_cast<T*>(block_->object()));
    }

private:
    explicit weak_ptr(detail::SharedBlock* block) : block_(block) {
        if (block_) {
            ++block_->weakReferences;
        }
    }

    detail::SharedBlock* block_ = nullptr;
};

template <class T>
class unique_ptr {
public:
    constexpr unique_ptr() = default;
    constexpr unique_ptr(std::nullptr_t) {}
    explicit unique_ptr(T* object) : object_(object) {}
    unique_ptr(unique_ptr&& other) noexcept : object_(other.release()) {}

    template <class U>
    requires(!std::same_as<U, T> && std::convertible_to<U*, T*>) unique_ptr(unique_ptr<U>&& other)
    noexcept : object_(other.release()) {}

    unique_ptr& operator=(unique_ptr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~unique_ptr() {
        if (object_) {
            detail::releaseNested(const_cast<std::remove_const_t<T>*>(object_), destroy);
        }
    }

    T* get() const { return object_; }
    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T* release() { return std::exchange(object_, nullptr); }
    void reset() { *this = nullptr; }

private:
    // Deletes as T, the pointer's own type, unlike shared_ptr: after a conversion from a derived
    // type, T needs a virtual destructor.
    static void destroy(void* object) { delete static_cast<T*>(object); }

    T* object_ = nullptr;
};

template <class T, class... Args>
unique_ptr<T> make_unique(Args&&... args) {
    return unique_ptr<T>(new T(std::forward<Args>(args)...));
}

} // namespace kv
