/*
 * Checks the answers the interpreter gives from its per-table caches against a plain model, a
 * std::map from key text to value. Random stores, erasures and questions go to the table and the
 * model in step, so a cache left behind by a change shows up as a mismatch. A second kind of test
 * copies a KeyOrder, changes the original and then examines the copies. The remaining tests bound
 * the number of caches and ask about a table that is not there.
 */
#include "tests/korvelscript/script_test.h"

#include <map>
#include <random>

namespace {

using TableCaches = ScriptTest;
using Model = std::map<std::string, int>;

// Counts upwards from 1 until a key is missing. With keys "1", "2" and "4" the answer is 2; "0"
// plays no part, and an empty model gives 0.
uint32_t numericLengthOf(const Model& model) {
    uint32_t length = 0;
    while (model.count(std::to_string(length + 1)) > 0) {
        ++length;
    }
    return length;
}

// Walks both sequences in step. The test for the model's end comes first, so an order with too
// many keys is rejected before the iterator is read. An order with too few keys leaves `expected`
// short of the end.
bool hasKeysOf(const KeyOrder& order, const Model& model) {
    auto expected = model.begin();
    for (const KeyOrder::Key& key : order) {
        if (expected == model.end() || textOf(key.text) != (expected++)->first) {
            return false;
        }
    }
    return expected == model.end() && order.size() == model.size();
}

// The caches are patched, not rebuilt, so what they answer could depend on the order of changes and
// questions.
TEST_F(TableCaches, AgreeWithASortedMapWhateverTheHistory) {
    // The fixed seed gives the same history on each run, so the step number in a failure message
    // can be reached again.
    std::mt19937 random(1);
    for (const unsigned keyRange : {3U, 12U, 200U, 1500U}) {
        const Variable table = Variable::makeTable();
        Model model;
        std::string walked = "1";
        KeyOrder snapshot = script.snapshotKeys(table.tablePtr());
        Model modelAtSnapshot;
        for (int step = 0; step < 20000; ++step) {
            const std::string key = std::to_string(random() % keyRange);
            const unsigned action = random() % 100;
            if (action < 40) {
                // The step number serves as the value, so an overwritten entry cannot pass for its
                // successor.
                script.storeTableEntry(table.tablePtr(), scriptText(key), Variable::makeInt(step));
                model[key] = step;
            } else if (action < 60) {
                // Actions 40 to 49 erase a random key, which may be absent; 50 to 59 erase the
                // smallest one, at the front of the order. An empty model has no first key to
                // read, hence the fallback to the random key.
                const std::string victim = action < 50 || model.empty() ? key : model.begin()->first;
                ASSERT_EQ(script.eraseTableEntry(table.tablePtr(), scriptText(victim)),
                          model.erase(victim) > 0);
            } else if (action < 62) {
                // The snapshot is compared with the model as it was when the snapshot was taken,
                // so later stores and erasures must not have reached it.
                ASSERT_TRUE(hasKeysOf(snapshot, modelAtSnapshot)) << step;
                snapshot = script.snapshotKeys(table.tablePtr());
                modelAtSnapshot = model;
            } else if (action < 70) {
                ASSERT_EQ(script.numericTableLength(table.tablePtr()), numericLengthOf(model)) << step;
            } else if (action < 99) {
                const bool fromStart = action < 90;
                // An even action goes on from the last key returned, an odd one from a random key.
                // After a finished walk `walked` is "not", which is no key of the model.
                walked = action % 2 == 0 ? walked : key;
                // A key that is not in the table ends the walk: nextPair is expected to answer
                // "not" and 0, not the next larger key.
                const auto expected = fromStart                 ? model.begin()
                                      : model.count(walked) > 0 ? model.upper_bound(walked)
                                                                : model.end();
                const Variable args[] = {table, fromStart ? Variable() : Variable(scriptText(walked))};
                const auto [nextKey, value] = script.nextPair(args);
                walked = textOf(nextKey.toString());
                ASSERT_EQ(walked, expected == model.end() ? "not" : expected->first) << step;
                ASSERT_EQ(value.asInt(), expected == model.end() ? 0 : expected->second) << step;
            } else {
                ASSERT_EQ(script.getIterationTableKeys(table.tablePtr()).size(), model.size()) << step;
                // Both caches must agree on each key's place, counted from 0. `position` moves on
                // only in the last check, after both have used it.
                for (uint32_t position = 0; const auto& [text, value] : model) {
                    ASSERT_EQ(*script.getIterationTableKeyIndex(table.tablePtr()).lookup(scriptText(text)),
                              position);
                    ASSERT_EQ(script.getSortedTableKeyValues(table.tablePtr())[position++].asInt(),
                              std::stoi(text));
                }
            }
        }
    }
}

// Enough keys for a tree of three levels, which grows from one leaf and shrinks to none.
TEST_F(TableCaches, KeepASnapshotWholeWhileTheOrderGrowsAndShrinks) {
    // 10007 is prime, so multiplying the step by 37 or by 101 meets each key once in kKeys steps,
    // out of order: with 37, step 270 gives 9990 and step 271 gives 20.
    constexpr int kKeys = 10007;
    const auto keyAt = [](int step, int stride) { return std::to_string(step * stride % kKeys); };
    KeyOrder order{Table()};
    Model model;
    std::vector<std::pair<KeyOrder, Model>> snapshots;
    for (int step = 0; step < 2 * kKeys; ++step) {
        if (step < kKeys) {
            order.insert(scriptText(keyAt(step, 37)));
            model[keyAt(step, 37)];
        } else {
            order.erase(scriptText(keyAt(step, 101)));
            model.erase(keyAt(step, 101));
        }
        if (step % 1000 == 0) {
            // The copies are examined only after the last erasure, so a change to anything a copy
            // still shares with `order` would be noticed.
            snapshots.emplace_back(order, model);
        }
    }
    snapshots.emplace_back(order, Model());
    for (const auto& [snapshot, expected] : snapshots) {
        EXPECT_TRUE(hasKeysOf(snapshot, expected)) << expected.size();
    }
}

TEST_F(TableCaches, DoNotOutliveTheirTablesForLong) {
    // `kept` is never assigned again, which is why the last count expected below is one and not
    // zero.
    script.runScript("kept = {a: 1}; keys(kept); for i = 1, 5000; keys({k: i}); end");
    EXPECT_LE(script.tableCaches.size(), 256U);

    script.runScript("for i = 1, 20; t = {}; for j = 1, 1000; t[#t + 1] = j; end; keys(t); end");
    EXPECT_LE(script.tableCaches.size(), 3U);

    script.runScript("t = not; collectGarbage()");
    EXPECT_GT(script.tableCaches.size(), 1U);
    script.runScript("collectgarbage()");
    EXPECT_EQ(script.tableCaches.size(), 1U);
}

TEST_F(TableCaches, TakeAMissingTableForAnEmptyOne) {
    script.markTableMutated({});
    EXPECT_EQ(script.numericTableLength({}), 0U);
    EXPECT_TRUE(script.getSortedTableKeys({}).empty());
    EXPECT_TRUE(script.getIterationTableKeyValues({}).empty());
    EXPECT_TRUE(script.getIterationTableKeyIndex({}).empty());
}

} // namespace
