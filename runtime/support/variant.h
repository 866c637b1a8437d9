// A tagged union, shaped for script values. Every alternative is kept in eight bytes, as either plain bits
// or a counted handle (counted.h), so copying is a copy of the bits and at most one increment, with no
// dispatch on the type. An alternative that is neither is kept in a box, which copies share until written.
#pragma once

#include "runtime/support/pointers.h"

#include <bit>

namespace kv {

struct monostate {
    friend constexpr bool operator==(monostate, monostate) = default;
};

namespace detail {

template <class T>
concept PlainBits = std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(uint64_t);

template <class T>
concept Boxed = !CountedHandle<T> && !PlainBits<T>;

template <class T>
using Stored = std::conditional_t<Boxed<T>, shared_ptr<T>, T>;

template <class T, class... Candidates>
concept OneOf = (std::same_as<T, Candidates> || ...);

} // namespace detail

template <class First, class... Rest>
class variant {
public:
    template <detail::OneOf<First, Rest...> T>
    static constexpr size_t index_of() {
        constexpr bool matches[] = {std::same_as<T, First>, std::same_as<T, Rest>...};
        size_t position = 0;
        while (!matches[position]) {
            ++position;
        }
        return position;
    }

    [[gnu::always_inline]] variant() noexcept : variant(First()) {}

    // The argument's type must be exactly one of the alternatives.
    template <class Arg, detail::OneOf<First, Rest...> T = std::remove_cvref_t<Arg>>
    [[gnu::always_inline]] variant(Arg&& value) : index_(index_of<T>()) {
        if constexpr (detail::PlainBits<T>) {
            // All eight bytes are written at once: a copy that read them after a narrower store would stall.
            uint64_t widened = 0;
            __builtin_memcpy(&widened, &value, std::is_empty_v<T> ? 0 : sizeof(T));
            setBits(widened);
        } else if constexpr (detail::Boxed<T>) {
            new (storage_) shared_ptr<T>(kv::make_shared<T>(std::forward<Arg>(value)));
        } else {
            new (storage_) T(std::forward<Arg>(value));
        }
    }

    [[gnu::always_inline]] variant(const variant& other) noexcept : index_(other.index_) {
        setBits(other.bits());
        if (isCounted(index_)) {
            detail::retain(block());
        }
    }

    // The source keeps its alternative and is left with zero or an empty handle.
    [[gnu::always_inline]] variant(variant&& other) noexcept : index_(other.index_) {
        setBits(other.bits());
        other.setBits(0);
    }

    // The old content goes last, since it may be what keeps `other` alive.
    [[gnu::always_inline]] variant& operator=(const variant& other) noexcept {
        return *this = variant(other);
    }
    [[gnu::always_inline]] variant& operator=(variant&& other) noexcept {
        const uint64_t newBits = other.bits();
        const uint8_t newIndex = other.index_;
        other.setBits(0);
        detail::Counted* const oldBlock = block();
        const uint8_t oldIndex = std::exchange(index_, newIndex);
        setBits(newBits);
        release(oldIndex, oldBlock);
        return *this;
    }

    [[gnu::always_inline]] ~variant() { release(index_, block()); }

    size_t index() const { return index_; }

    // The same alternative with the same bits: for a handle, the very same block.
    bool isIdenticalTo(const variant& other) const {
        return bits() == other.bits() && index_ == other.index_;
    }

    template <class T>
    bool holds() const {
        return index_ == index_of<T>();
    }

    // The variant must hold a `T`.
    template <class T>
    [[gnu::always_inline]] const T& get() const {
        detail::expect(holds<T>());
        const auto& stored = *reinterpret_cast<const detail::Stored<T>*>(storage_);
        if constexpr (detail::Boxed<T>) {
            return *stored;
        } else {
            return stored;
        }
    }

    template <class T>
    [[gnu::always_inline]] T& get() {
        if constexpr (detail::Boxed<T>) {
            if (block()->references > 1) {
                *this = std::as_const(*this).template get<T>();
            }
        }
        return const_cast<T&>(std::as_const(*this).template get<T>());
    }

    template <class T>
    const T* get_if() const {
        return holds<T>() ? &get<T>() : nullptr;
    }

    template <class T>
    T* get_if() {
        return holds<T>() ? &get<T>() : nullptr;
    }

private:
    static constexpr uint32_t kCountedAlternatives =
        ((uint32_t{!detail::PlainBits<Rest>} << index_of<Rest>()) | ... |
         uint32_t{!detail::PlainBits<First>});

    [[gnu::always_inline]] static bool isCounted(uint8_t index) {
        // Where the counted alternatives come last, as in a script value, a comparison is enough.
        constexpr int kFirstCounted = std::countr_zero(kCountedAlternatives);
        if constexpr (kFirstCounted + std::popcount(kCountedAlternatives) == 1 + sizeof...(Rest)) {
            return index >= kFirstCounted;
        }
        return (kCountedAlternatives >> index) & 1;
    }

    [[gnu::always_inline]] static void release(uint8_t index, detail::Counted* counted) noexcept {
        if (isCounted(index) && detail::drop(counted)) {
            dispose(index, counted);
        }
    }

    [[gnu::noinline]] static void dispose(uint8_t index, detail::Counted* counted) noexcept {
        static_cast<void>((disposeIf<First>(index, counted) || ... || disposeIf<Rest>(index, counted)));
    }

    template <class T>
    static bool disposeIf(uint8_t index, detail::Counted* counted) {
        if constexpr (!detail::PlainBits<T>) {
            if (index == index_of<T>()) {
                detail::Stored<T>::dispose(counted);
                return true;
            }
        }
        return false;
    }

    template <class T>
    [[gnu::always_inline]] T load() const {
        T result;
        __builtin_memcpy(&result, storage_, sizeof result);
        return result;
    }

    [[gnu::always_inline]] uint64_t bits() const { return load<uint64_t>(); }
    [[gnu::always_inline]] detail::Counted* block() const { return load<detail::Counted*>(); }
    [[gnu::always_inline]] void setBits(uint64_t value) { __builtin_memcpy(storage_, &value, sizeof value); }

    alignas(void*) unsigned char storage_[sizeof(uint64_t)] = {};
    uint8_t index_;
};

} // namespace kv
