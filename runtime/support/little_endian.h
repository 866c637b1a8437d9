// The fields of the bytecode files: little-endian numbers, and strings with a 32-bit length in front. Both
// targets are little-endian themselves, so a number's field is its bytes in memory. The reader trusts
// nothing in the image, and fails in the words of the format that it was made for.
#pragma once

#include "runtime/support/string.h"
#include "runtime/support/string_view.h"
#include "runtime/support/vector.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace kv {

static_assert(std::endian::native == std::endian::little);

using Bytes = vector<unsigned char>;

// A bool is left out because most byte values are not one; see `readFlag`.
template <typename T>
concept FixedField = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

void writeBytes(Bytes& image, const void* data, size_t count);
void writeString(Bytes& image, string_view text);

template <FixedField Field>
void writePrimitive(Bytes& image, std::type_identity_t<Field> value) {
    writeBytes(image, &value, sizeof value);
}

inline void writeU8(Bytes& image, uint8_t value) {
    writePrimitive<uint8_t>(image, value);
}

inline void writeU32(Bytes& image, uint32_t value) {
    writePrimitive<uint32_t>(image, value);
}

inline void writeI32(Bytes& image, int32_t value) {
    writePrimitive<int32_t>(image, value);
}

// A cursor over an image that outlives it. A read past the end throws a `runtime_error`.
class ByteReader {
public:
    ByteReader(const Bytes& image, string truncatedMessage, string longStringMessage)
        : rest_(reinterpret_cast<const char*>(image.data()), image.size()),
          truncatedMessage_(std::move(truncatedMessage)), longStringMessage_(std::move(longStringMessage)) {}

    size_t remaining() const { return rest_.size(); }

    string_view readBytes(size_t count) { return take(count, truncatedMessage_); }

    template <FixedField Field>
    Field readPrimitive() {
        Field value;
        __builtin_memcpy(&value, readBytes(sizeof value).data(), sizeof value);
        return value;
    }

    bool readFlag() { return readPrimitive<uint8_t>() != 0; }
    string readString();

    // A 32-bit count of elements, refused as truncated unless that many of the smallest could follow.
    uint32_t readCount(size_t smallestElement);

private:
    string_view take(size_t count, const string& failure);

    string_view rest_;
    string truncatedMessage_;
    string longStringMessage_;
};

} // namespace kv
