// Two stable sorts. Scripts can watch the comparisons that `sort` makes, so their order is fixed, and it
// tolerates a comparator that contradicts itself or throws. `stable_sort` gives the same result in
// O(n log n), for callers whose order is consistent and whose comparisons nobody sees.
#pragma once

#include "runtime/support/vector.h"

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

} // namespace detail

template <class T, class Compare = detail::Less>
void stable_sort(T* first, T* last, Compare less = {}) {
    vector<T> scratch;
    scratch.reserve(static_cast<size_t>(last - first) / 2);
    detail::mergeSort(first, last, scratch, less);
}

} // namespace kv
