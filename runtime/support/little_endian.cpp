/*
 * Appends fields to a growing byte image and reads them back through one cursor, which `take`
 * alone moves, after checking the bounds.
 */
#include "runtime/support/little_endian.h"

#include "runtime/support/exception.h"

namespace kv {

void writeBytes(Bytes& image, const void* data, size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < count; ++i) {
        image.push_back(bytes[i]);
    }
}

void writeString(Bytes& image, string_view text) {
    writeU32(image, static_cast<uint32_t>(text.size()));
    writeBytes(image, text.data(), text.size());
}

string ByteReader::readString() {
    return string(take(readPrimitive<uint32_t>(), longStringMessage_));
}

uint32_t ByteReader::readCount(size_t smallestElement) {
    const auto count = readPrimitive<uint32_t>();
    // Dividing avoids the overflow that a product could have: with 10 bytes left and elements of
    // 4, a count of 2 passes and 3 fails. `smallestElement` must not be zero.
    if (count > remaining() / smallestElement) {
        throw runtime_error(truncatedMessage_);
    }
    return count;
}

string_view ByteReader::take(size_t count, const string& failure) {
    if (count > remaining()) {
        throw runtime_error(failure);
    }
    const string_view taken = rest_.substr(0, count);
    rest_ = rest_.substr(count);
    return taken;
}

} // namespace kv
