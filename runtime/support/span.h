// A view of consecutive elements that somebody else owns, such as the arguments of a call.
#pragma once

#include "runtime/support/expect.h"

#include <concepts>
#include <cstddef>

namespace kv {

template <class T>
class span {
public:
    constexpr span() = default;
    constexpr span(T* data, size_t size) : data_(data), size_(size) {}

    template <size_t N>
    constexpr span(T (&elements)[N]) : span(elements, N) {}

    template <class Container>
    requires requires(Container& elements) {
        { elements.data() } -> std::convertible_to<T*>;
    }
    constexpr span(Container&& elements) : span(elements.data(), elements.size()) {}

    constexpr T* data() const { return data_; }
    constexpr size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr T* begin() const { return data_; }
    constexpr T* end() const { return data_ + size_; }
    constexpr T& front() const { return (*this)[0]; }
    constexpr T& back() const { return (*this)[size_ - 1]; }

    constexpr T& operator[](size_t index) const {
        detail::expect(index < size_);
        return data_[index];
    }

    // What is left after the first `count` elements.
    constexpr span subspan(size_t count) const {
        return count < size_ ? span(data_ + count, size_ - count) : span();
    }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace kv
