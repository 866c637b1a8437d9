// Hashing for `kv::unordered_map`: 32-bit FNV-1a. A string's hash is in string.h, since the string keeps it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace kv {

namespace detail {

inline constexpr uint32_t kFnvOffsetBasis = 0x811C9DC5;
inline constexpr uint32_t kFnvPrime = 16777619;

constexpr uint32_t hash_bytes(const uint8_t* bytes, size_t count) {
    uint32_t result = kFnvOffsetBasis;
    for (size_t i = 0; i < count; ++i) {
        result = (result ^ bytes[i]) * kFnvPrime;
    }
    return result;
}

} // namespace detail

template <class T>
struct hash;

template <std::integral T>
struct hash<T> {
    uint32_t operator()(T value) const {
        return detail::hash_bytes(reinterpret_cast<const uint8_t*>(&value), sizeof value);
    }
};

template <class T>
struct hash<T*> {
    uint32_t operator()(const T* pointer) const {
        return hash<uint32_t>()(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
    }
};

} // namespace kv
