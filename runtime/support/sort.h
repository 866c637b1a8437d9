// Two stable sorts. Scripts can watch the comparisons that `sort` makes, so their order is fixed, and it
// tolerates a comparator that contradicts itself or throws. `stable_sort` gives the same result in
// O(n log n), for callers whose order is consistent and whose comparisons nobody sees.
#pragma once

#include "runtime/support/vector.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace kv {

namespace detail {

struct Less {
    template <class T>
    bool operator()(const T& a, const T& b) const {
        return a < b;
    }
};

} // namespace detail

// Insertion sort: each element in turn moves down while `less(element, the one before it)`.
template <class T, class Compare = detail::Less>
void sort(T* first, T* last, Compare less = {}) {
    for (T* next = first; next != last; ++next) {
        for (T* element = next; element != first && less(element[0], element[-1]); --element) {
            std::swap(element[0], element[-1]);
        }
    }
}

namespace detail {

template <class T, class Compare>
void mergeRuns(T* first, T* middle, T* last, vector<T>& scratch, Compare& less) {
    scratch.clear();
    for (T* element = first; element != middle; ++element) {
        scratch.push_back(std::move(*element));
    }
    T* left = scratch.begin();
    T* const leftEnd = scratch.end();
    T* right = middle;
    while (left != leftEnd && right != last) {
        // Written without a branch: on unsorted data it would be mispredicted half the time.
        const bool takeRight = less(*right, *left);
        *first++ = std::move(*(takeRight ? right : left));
        right += takeRight;
        left += !takeRight;
    }
    std::move(left, leftEnd, first);
}

template <class T, class Compare>
void mergeSort(T* first, T* last, vector<T>& scratch, Compare& less) {
    constexpr ptrdiff_t kLongestInsertionRun = 6;
    if (last - first <= kLongestInsertionRun) {
        kv::sort<T, Compare&>(first, last, less);
        return;
    }
    T* const middle = first + (last - first) / 2;
    mergeSort(first, middle, scratch, less);
    mergeSort(middle, last, scratch, less);
    if (less(middle[0], middle[-1])) {
        mergeRuns(first, middle, last, scratch, less);
    }
}

// Integers that compare equal cannot be told apart, so any method that puts them in order gives the stable
// sort's result. This one deals them out by one byte of their bits at a time, the lowest first, each pass
// keeping the order of the last; a byte that every element shares is passed over.
template <class T>
void radixSort(T* first, T* last, vector<T>& scratch) {
    using Bits = std::make_unsigned_t<T>;
    constexpr Bits kSignBit = std::is_signed_v<T> ? Bits(1) << (sizeof(T) * 8 - 1) : 0;
    const auto bitsOf = [](T value) { return static_cast<Bits>(static_cast<Bits>(value) ^ kSignBit); };
    const size_t count = static_cast<size_t>(last - first);
    scratch.resize(count);
    Bits differing = 0;
    for (T* element = first; element != last; ++element) {
        differing |= bitsOf(*element) ^ bitsOf(*first);
    }
    T* from = first;
    T* to = scratch.begin();
    for (unsigned shift = 0; shift < sizeof(T) * 8; shift += 8) {
        if (((differing >> shift) & 0xff) == 0) {
            continue;
        }
        size_t starts[256] = {};
        for (T* element = from; element != from + count; ++element) {
            ++starts[(bitsOf(*element) >> shift) & 0xff];
        }
        for (size_t byte = 0, start = 0; byte < 256; ++byte) {
            start += std::exchange(starts[byte], start);
        }
        for (T* element = from; element != from + count; ++element) {
            to[starts[(bitsOf(*element) >> shift) & 0xff]++] = *element;
        }
        std::swap(from, to);
    }
    if (from != first) {
        std::copy(from, from + count, first);
    }
}

} // namespace detail

template <class T, class Compare = detail::Less>
void stable_sort(T* first, T* last, Compare less = {}) {
    vector<T> scratch;
    const size_t count = static_cast<size_t>(last - first);
    // Integers are dealt out a half at a time, so that they need no more room than the merge.
    constexpr size_t kShortestDealtHalf = 256;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                  std::is_same_v<Compare, detail::Less>) {
        if (count / 2 >= kShortestDealtHalf) {
            scratch.reserve(count - count / 2);
            T* const middle = first + count / 2;
            detail::radixSort(first, middle, scratch);
            detail::radixSort(middle, last, scratch);
            if (less(middle[0], middle[-1])) {
                detail::mergeRuns(first, middle, last, scratch, less);
            }
            return;
        }
    }
    scratch.reserve(count / 2);
    detail::mergeSort(first, last, scratch, less);
}

} // namespace kv
