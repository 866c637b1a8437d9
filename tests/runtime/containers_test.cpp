/*
 * Compares the runtime's vector, hash map and sorts with the standard library or with results
 * worked out by hand. The map and its list model receive the same random changes and must agree in
 * content and order after each one. The sorts get copies of the same input as the standard ones,
 * with ties and extreme values mixed in. Seeds are fixed, so failures repeat.
 */
#include "runtime/support/sort.h"
#include "runtime/support/string.h"
#include "runtime/support/unordered_map.h"
#include "tests/support/test_host.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using testing::ElementsAre;
using Item = std::pair<int, int>;

TEST(Vector, DoublesFromFourAndMayBeGivenItsOwnElements) {
    kv::vector<kv::string> words;
    words.push_back("first");
    EXPECT_EQ(words.capacity(), 4u);
    words.resize(4, "middle");
    // The vector is full at four, so this grows it while the argument still lies in the old
    // storage.
    words.push_back(words[0]);
    EXPECT_EQ(words.capacity(), 8u);
    // The element being inserted is itself moved by the insertion. The words are then first,
    // middle, first, middle, middle, first, and the erasure drops the leading one.
    words.insert(words.begin() + 2, words[4]);
    words.erase(words.begin());
    EXPECT_THAT(words, ElementsAre("middle", "first", "middle", "middle", "first"));
}

TEST(Vector, ASizeThatWouldWrapHalts) {
    // Times eight bytes, this count is 8 more than size_t can count to, so an unchecked product
    // would ask for just 8 bytes.
    EXPECT_DEATH(kv::vector<double>().reserve(SIZE_MAX / 8 + 2), "machine halted");
}

// Few distinct hashes, zero among them, make long runs in the index.
struct Colliding {
    uint32_t operator()(int key) const { return key % 7; }
};

// The model is a list in order of insertion. Each step makes the same change to both sides and
// then compares the whole walk, so a lost, doubled or misplaced entry is caught at the step that
// caused it.
template <class Map>
void compareWithAList(int keyCount) {
    std::mt19937 random(keyCount);
    Map map;
    std::vector<Item> model;
    for (int step = 0; step < 6000; ++step) {
        const int key = random() % keyCount;
        const auto place = std::ranges::find(model, key, &Item::first);
        const bool present = place != model.end();
        // Every second thousand steps erases 19 times in 20 instead of 4 in 20, so the map fills
        // and empties three times.
        const bool draining = step / 1000 % 2 == 1;
        ASSERT_EQ(map.contains(key), present);
        // Happens at steps 700, 2200, 3700 and 5200, while filling as well as while draining.
        if (step % 1500 == 700) {
            map.erase_if([](const auto& item) { return item.first % 3 == 0; });
            std::erase_if(model, [](Item item) { return item.first % 3 == 0; });
        } else if (random() % 20 < (draining ? 19u : 4u)) {
            ASSERT_EQ(map.erase(key), present);
            std::erase_if(model, [&](Item item) { return item.first == key; });
        } else {
            // The result is true only for a new key. A key already present takes the new value but
            // keeps its place in the order.
            ASSERT_EQ(map.insert_or_assign(key, step), !present);
            (present ? *place : model.emplace_back()) = {key, step};
        }
        std::vector<Item> walked;
        for (const auto& [storedKey, value] : map) {
            walked.emplace_back(storedKey, value);
        }
        ASSERT_EQ(walked, model);
        ASSERT_EQ(map.size(), model.size());
    }
}

TEST(UnorderedMap, KeepsInsertionOrderThroughGrowthAndErasure) {
    for (int keyCount : {5, 14, 200}) {
        compareWithAList<kv::unordered_map<int, int>>(keyCount);
        compareWithAList<kv::unordered_map<int, int, Colliding>>(keyCount);
    }
}

TEST(UnorderedMap, LooksUpAViewWithoutAllocating) {
    kv::unordered_map<kv::string, int> map;
    map["north"] = 1;
    // Made after the insertion, so that its count covers the lookups alone.
    TestHost host;
    // The view covers only "north" and has no zero byte after it, so the lookup must go by length.
    EXPECT_EQ(map[kv::string_view("north-east", 5)], 1);
    EXPECT_EQ(map.lookup("south"), nullptr);
    EXPECT_EQ(host.allocationCount, 0u);
}

TEST(Sort, BothSortsAreStable) {
    const auto byKey = [](const Item& a, const Item& b) { return a.first < b.first; };
    std::mt19937 random(2);
    for (int size : {0, 1, 2, 7, 13, 500}) {
        std::vector<Item> expected;
        for (int i = 0; i < size; ++i) {
            // The second member records the original place. The comparison ignores it but the
            // equality checks do not, so equal keys that changed places are noticed.
            expected.emplace_back(random() % 9, i);
        }
        std::vector<Item> inserted = expected, merged = expected;
        std::ranges::stable_sort(expected, byKey);
        kv::sort(inserted.data(), inserted.data() + size, byKey);
        kv::stable_sort(merged.data(), merged.data() + size, byKey);
        EXPECT_EQ(inserted, expected);
        EXPECT_EQ(merged, expected);
    }
}

// Long runs of integers take another path; the standard library's sort is the reference.
template <class T>
void expectSortedLikeTheStandard(std::mt19937_64& random, T lowest, T highest) {
    std::uniform_int_distribution<T> within(lowest, highest);
    for (int size : {511, 512, 513, 5000}) {
        std::vector<T> expected;
        for (int i = 0; i < size; ++i) {
            // Puts both limits into each run whatever the generator draws: index 0 gets the
            // highest value and index 11 the lowest.
            expected.push_back(i % 7 == 0 ? highest : i % 11 == 0 ? lowest : within(random));
        }
        std::vector<T> sorted = expected;
        std::ranges::sort(expected);
        kv::stable_sort(sorted.data(), sorted.data() + size);
        EXPECT_EQ(sorted, expected) << size;
    }
}

TEST(Sort, SortsLongRunsOfIntegers) {
    std::mt19937_64 random(3);
    // The ranges cover negative and positive numbers, the full width of each type, narrow spans
    // and a run in which all values are equal.
    expectSortedLikeTheStandard<int>(random, INT32_MIN, INT32_MAX);
    expectSortedLikeTheStandard<int>(random, -300, 300);
    expectSortedLikeTheStandard<long long>(random, INT64_MIN, INT64_MAX);
    expectSortedLikeTheStandard<long long>(random, 0, 1000003);
    expectSortedLikeTheStandard<long long>(random, 5, 5);
    expectSortedLikeTheStandard<unsigned>(random, 0, UINT32_MAX);
}

} // namespace
