/*
 * Checks small support routines against references that do not share their code: the standard
 * generator, the C locale's functions and a byte image written out by hand. The tests share
 * nothing but the process-wide clock tick, so their order does not matter.
 */
#include "runtime/support/ascii.h"
#include "runtime/support/chrono.h"
#include "runtime/support/exception.h"
#include "runtime/support/little_endian.h"
#include "runtime/support/random.h"

#include <gmock/gmock.h>

#include <random>

namespace {

TEST(Random, GivesThePublishedSequenceAndRestartsIt) {
    kv::mt19937 random(5489);
    EXPECT_EQ(random(), 3499211612U);
    // One number is taken before the loop and 9,998 inside it, so the next one is the 10,000th.
    for (int i = 2; i < 10'000; ++i) {
        random();
    }
    EXPECT_EQ(random(), 4123659995U);

    random.seed(0x75432777);
    std::mt19937 standard(0x75432777);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(random(), standard());
    }
}

TEST(Clock, CountsItsReadingsAsMilliseconds) {
    using namespace kv::chrono;
    const uint64_t first = detail::next_clock_tick();
    EXPECT_EQ(detail::next_clock_tick(), first + 1);
    EXPECT_EQ(duration_cast<microseconds>(milliseconds(3)).count(), 3000);
    // The cast cuts towards zero; rounding down would give -2.
    EXPECT_EQ(duration_cast<seconds>(milliseconds(-1999)).count(), -1);
}

TEST(Ascii, AgreesWithTheCLocaleOnEveryByte) {
    for (int byte = 0; byte < 256; ++byte) {
        // Where char is signed, bytes from 128 up turn negative here, while the C functions need
        // the value from 0 to 255.
        const auto c = static_cast<char>(byte);
        EXPECT_THAT(std::tuple(kv::isalpha(c), kv::isdigit(c), kv::isxdigit(c), kv::isspace(c)),
                    testing::FieldsAre(std::isalpha(byte) != 0, std::isdigit(byte) != 0,
                                       std::isxdigit(byte) != 0, std::isspace(byte) != 0));
        EXPECT_EQ(kv::toupper(c), static_cast<char>(std::toupper(byte)));
        EXPECT_EQ(kv::tolower(c), static_cast<char>(std::tolower(byte)));
    }
}

// What reading the image's first bytes gives: the string at its end, or the message of the failure.
std::string readBack(const kv::Bytes& image, size_t length) {
    const kv::Bytes cut(image.begin(), image.begin() + length);
    kv::ByteReader reader(cut, "truncated", "long string");
    try {
        EXPECT_EQ(reader.readPrimitive<int32_t>(), -2);
        EXPECT_EQ(reader.readCount(2), 2U);
        return reader.readString().c_str();
    } catch (const kv::runtime_error& error) {
        return error.what();
    }
}

TEST(LittleEndian, FieldsComeBackAndACutImageIsRefused) {
    kv::Bytes image;
    kv::writeI32(image, -2);
    kv::writeU32(image, 2);
    kv::writeString(image, "ab");
    EXPECT_THAT(image, testing::ElementsAre(0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'));
    for (size_t length = 0; length < image.size(); ++length) {
        // The number, the count and the string's length take four bytes each, so a cut before byte
        // 12 breaks a fixed field, and one at 12 or 13 breaks the text.
        EXPECT_EQ(readBack(image, length), length < 12 ? "truncated" : "long string");
    }
    EXPECT_EQ(readBack(image, image.size()), "ab");
    // The count becomes 0x80000002, which is refused although no byte is missing.
    image[7] = 0x80;
    EXPECT_EQ(readBack(image, image.size()), "truncated");
}

} // namespace
