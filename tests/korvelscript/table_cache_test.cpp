#include <map>
#include <random>

#include "tests/korvelscript/script_test.h"

namespace {

using TableCaches = ScriptTest;
using Model = std::map<std::string, int>;

uint32_t numericLengthOf(const Model& model) {
    uint32_t length = 0;
    while (model.count(std::to_string(length + 1)) > 0) {
        ++length;
    }
    return length;
}

// The caches are patched, not rebuilt, so what they answer could depend on the order of changes and
// questions.
TEST_F(TableCaches, AgreeWithASortedMapWhateverTheHistory) {
    std::mt19937 random(1);
    for (const unsigned keyRange : {3U, 12U, 200U}) {
        const Variable table = Variable::makeTable();
        Model model;
        std::string walked = "1";
        for (int step = 0; step < 20000; ++step) {
            const std::string key = std::to_string(random() % keyRange);
            const unsigned action = random() % 100;
            if (action < 40) {
                script.storeTableEntry(table.tablePtr(), scriptText(key), Variable::makeInt(step));
                model[key] = step;
            } else if (action < 60) {
                const std::string victim = action < 50 || model.empty() ? key : model.begin()->first;
                ASSERT_EQ(script.eraseTableEntry(table.tablePtr(), scriptText(victim)),
                          model.erase(victim) > 0);
            } else if (action < 62) {
                const auto [keys, first] = script.snapshotKeys(table.tablePtr());
                ASSERT_TRUE(std::equal(
                    model.begin(), model.end(), keys->texts.begin() + first, keys->texts.end(),
                    [](const auto& entry, const kv::string& text) { return entry.first == textOf(text); }))
                    << step;
            } else if (action < 70) {
                ASSERT_EQ(script.numericTableLength(table.tablePtr()), numericLengthOf(model)) << step;
            } else if (action < 99) {
                const bool fromStart = action < 90;
                walked = action % 2 == 0 ? walked : key;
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

TEST_F(TableCaches, DoNotOutliveTheirTablesForLong) {
    script.runScript("kept = {a: 1}; keys(kept); for i = 1, 5000; keys({k: i}); end");
    EXPECT_LE(script.tableCaches.size(), 256U);

    script.runScript("for i = 1, 20; t = {}; for j = 1, 1000; t[#t + 1] = j; end; keys(t); end");
    EXPECT_LE(script.tableCaches.size(), 3U);

    script.runScript("t = not; collectgarbage()");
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
