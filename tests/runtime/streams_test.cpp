/*
 * Runs the kv file streams and the string builder against files held in a TestHost. The tests set
 * a file's bytes, work on it through a stream, and compare both the results of the calls and the
 * bytes the host holds afterwards. They cover open modes, line reading, block operations, missing
 * files and refused writes.
 */
#include "runtime/platform/streams.h"
#include "tests/support/test_host.h"

#include <gmock/gmock.h>

namespace {

using namespace kv::ios;
using testing::ElementsAre;

TEST(Streams, ModeBitsChooseHowTheFileIsOpened) {
    // Each row gives the mode, what reading one byte yields, and the file afterwards. With in and
    // out, reading "o" leaves the position at 1, so X replaces the l and "oXd" remains. With app,
    // X goes to the end. Without out, it is dropped.
    const std::tuple<openmode, const char*, const char*> cases[] = {
        {in | out, "o", "oXd"},
        {in | out | kv::ios::trunc, "", "X"},
        {in | out | app | kv::ios::trunc, "o", "oldX"},
        {out | binary, "", "X"},
        {out | app, "o", "oldX"},
        {in | app, "o", "old"},
        {0, "o", "old"},
    };
    for (const auto& [mode, firstByte, stored] : cases) {
        TestHost host;
        host.files["f"] = "old";
        {
            // The stream has to end before the stored bytes are compared, and while the host is
            // still open.
            kv::fstream stream("f", mode);
            stream.seek_get(0, kv::kSeekSet);
            EXPECT_STREQ(stream.read_text(1).c_str(), firstByte) << mode;
            stream << "X";
        }
        EXPECT_EQ(host.files["f"], stored) << mode;
    }
}

TEST(Streams, LinesLoseTheirCarriageReturnsAndTheLastNeedsNoEnd) {
    TestHost host;
    host.files["f"] = "a\r\n\nb\rc";
    kv::ifstream stream("f");
    std::vector<std::string> lines;
    for (kv::string line; stream.getline_into(line);) {
        lines.push_back(line.c_str());
    }
    // A carriage return vanishes even in the middle of a line, so "b\rc" is read as "bc".
    EXPECT_THAT(lines, ElementsAre("a", "", "bc"));
}

TEST(Streams, EachBlockOperationRecordsWhetherItFullySucceeded) {
    TestHost host;
    host.files["f"] = "12345";
    kv::ifstream stream("f");
    char bytes[8];
    EXPECT_EQ(stream.measure(), 5);
    EXPECT_TRUE(stream.read_bytes(bytes, 2));
    EXPECT_FALSE(stream.read_bytes(bytes, -1));
    // Two of the five bytes are already consumed, so this read delivers the last three and still
    // reports failure.
    EXPECT_FALSE(stream.read_bytes(bytes, 8));
    EXPECT_EQ(stream.gcount(), 3);
    // Only the low 32 bits of the offset count, which leaves position 1.
    EXPECT_TRUE(stream.seek_get((1LL << 32) + 1, kv::kSeekSet));
    EXPECT_EQ(stream.tell_get(), 1);
    EXPECT_TRUE(stream.write_bytes(bytes, 0));
    EXPECT_FALSE(stream.write_bytes(bytes, 1));
    EXPECT_FALSE(stream.good());
}

TEST(Streams, AStreamWithoutAFileFailsEverything) {
    TestHost host;
    host.files["f"] = "text";
    // The second path has a zero byte after "f". Cut off there, it would wrongly find the existing
    // file.
    for (kv::string_view path : {kv::string_view("missing"), {"f\0.txt", 6}}) {
        kv::ifstream stream(path);
        kv::string line = "stale";
        EXPECT_FALSE(stream.is_open() || stream.good() || stream.getline_into(line));
        EXPECT_TRUE(line.empty() && stream.read_text().empty());
        EXPECT_EQ(stream.tell_get(), -1);
        EXPECT_EQ(stream.measure(), -1);
    }
}

TEST(Streams, FlushingAndClosingTellOfARefusedWriteBack) {
    TestHost host;
    kv::ofstream stream("f");
    EXPECT_TRUE((stream << "kept").flush());
    host.refuseWrites = true;
    EXPECT_FALSE((stream << " lost").flush());
    // The refused text is still pending, so closing fails too. The second close has nothing left
    // to write and succeeds.
    EXPECT_FALSE(stream.close());
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(host.files["f"], "kept");
}

TEST(Streams, TheBuilderTakesTextsNumbersAndTheRestOfAFile) {
    kv::ostringstream text;
    text << "a" << ' ' << kv::string("b ") << 4'000'000'000U << ' ' << -1.5 << ' '
         << reinterpret_cast<const void*>(0xAB0) << ' ' << static_cast<const void*>(nullptr);
    EXPECT_STREQ(text.str().c_str(), "a b 4000000000 -1.500000 0xab0 0x0");

    // The sizes lie at, just around and far beyond 512, besides the empty rest.
    for (size_t size : {0, 511, 512, 513, 5000}) {
        TestHost host;
        host.files["f"] = "skipped" + std::string(size, 'x');
        kv::ifstream file("f");
        file.seek_get(7, kv::kSeekSet);
        EXPECT_EQ((kv::ostringstream() << file.rdbuf()).str(), kv::string(size, 'x'));
    }
}

} // namespace
