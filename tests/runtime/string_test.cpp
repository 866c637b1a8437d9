/*
 * Compares kv::string with std::string and checks its cost, equality, size limit and hash. The
 * main test applies the same random operation to a kv string and its model, then compares all
 * three pairs, so a change that leaks into a string sharing the same buffer is caught at once. A
 * TestHost counts allocations where the cost matters.
 */
#include "runtime/support/string.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::string plain(kv::string_view text) {
    return {text.data(), text.size()};
}

TEST(String, BehavesLikeAnUnsharedStringWhateverIsShared) {
    // A fixed seed makes a failing run repeatable.
    std::mt19937 random(1);
    kv::string ours[3];
    std::string model[3];
    for (int step = 0; step < 20000; ++step) {
        // a and b are often equal, which also exercises assigning a string to itself and appending
        // it to itself.
        const size_t a = random() % 3, b = random() % 3, count = random() % 20;
        // The byte may be zero or above 127, so contents are compared by length and ordering has
        // to treat bytes as unsigned, as std::string does.
        const char byte = static_cast<char>(random());
        switch (random() % 7) {
        case 0:
            ours[a] = ours[b];
            model[a] = model[b];
            break;
        case 1:
            ours[a] += ours[b];
            model[a] += model[b];
            break;
        case 2:
            ours[a].push_back(byte);
            model[a].push_back(byte);
            break;
        case 3:
            ours[a].resize(count, byte);
            model[a].resize(count, byte);
            break;
        case 4:
            ours[a] = ours[b].substr(0, count % 3);
            model[a] = model[b].substr(0, count % 3);
            break;
        case 5:
            ours[a] = ours[b] + byte;
            model[a] = model[b] + byte;
            break;
        default:
            if (!model[a].empty()) {
                // Writing through mutableData must first part from any shared buffer, or the other
                // strings would change with this one. An empty string has no first byte to write.
                ours[a].mutableData()[0] = model[a][0] = byte;
            }
        }
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(plain(ours[i]), model[i]);
            ASSERT_EQ(ours[i].c_str()[model[i].size()], '\0');
            ASSERT_EQ(ours[i].hash(),
                      kv::hash<kv::string>()(kv::string_view(model[i].data(), model[i].size())));
        }
        ASSERT_EQ(ours[a] <=> ours[b], model[a] <=> model[b]);
        // count may lie beyond the end of the string, where both sides have to give the same
        // answer.
        ASSERT_EQ(ours[a].find(ours[b], count), model[a].find(model[b], count));
    }
}

TEST(String, CopyingIsFreeAndAppendingIsAmortised) {
    TestHost host;
    kv::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "ab";
    }
    // The text reaches 200000 bytes. Doubling from 2 bytes gets there in 17 steps, while growing
    // by a fixed amount would need far more than 20 allocations.
    EXPECT_LT(host.allocationCount, 20u);

    host.allocationCount = 0;
    const kv::string copy = text;
    EXPECT_EQ(copy.substr(1, 1), "b");
    EXPECT_EQ(host.allocationCount, 0u);
}

TEST(String, EqualityLooksAtEveryByte) {
    // Equal strings of each length held in separate buffers, then the same with one byte changed at each
    // place, and empty strings with a buffer and without one.
    for (size_t count = 0; count <= 20; ++count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text.push_back(static_cast<char>('a' + i));
        }
        const kv::string one(kv::string_view(text.data(), text.size()));
        kv::string other;
        for (const char byte : text) {
            other.push_back(byte);
        }
        EXPECT_TRUE(one == other) << count;
        EXPECT_TRUE(one == kv::string_view(text.data(), text.size())) << count;
        for (size_t at = 0; at < count; ++at) {
            std::string changed = text;
            // Flipping the top bit always changes the byte, for instance 0x61 to 0xE1.
            changed[at] = static_cast<char>(changed[at] ^ 0x80);
            const kv::string different(kv::string_view(changed.data(), changed.size()));
            EXPECT_FALSE(one == different) << count << " " << at;
            EXPECT_FALSE(different == one) << count << " " << at;
            EXPECT_FALSE(one == kv::string_view(changed.data(), changed.size())) << count << " " << at;
        }
        // Here every shared byte agrees and only the length differs.
        const kv::string longer(kv::string_view((text + "z").data(), count + 1));
        EXPECT_FALSE(one == longer) << count;
        EXPECT_FALSE(longer == one) << count;
    }
    kv::string emptied("abc");
    emptied.clear();
    EXPECT_TRUE(emptied == kv::string());
    EXPECT_TRUE(kv::string() == emptied);
    EXPECT_FALSE(kv::string("a") == kv::string());
    EXPECT_FALSE(kv::string() == kv::string("a"));
}

TEST(String, ASizeThatWouldWrapHalts) {
    // 2 + (SIZE_MAX - 1) wraps to 0, so an unchecked sum would look like a tiny size.
    EXPECT_DEATH(kv::string("ab").append(SIZE_MAX - 1, 'x'), "machine halted");
}

TEST(Hash, IsFnv1a) {
    EXPECT_EQ(kv::string().hash(), 0x811C9DC5u);
    EXPECT_EQ(kv::string("a").hash(), 0xE40C292Cu);
    EXPECT_EQ(kv::string("foobar").hash(), 0xBF9CF968u);
    // The pointer's own value is hashed, low byte first (66 6F 6F 62), and the address is never
    // read.
    EXPECT_EQ(kv::hash<char*>()(reinterpret_cast<char*>(0x626F6F66)), 0x3F5076EFu); // "foob"
}

} // namespace
