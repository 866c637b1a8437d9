/*
 * Tests the kvfs file functions over two kinds of storage. The first fixture uses TestHost, whose
 * files are a map in memory and which can be told to refuse writes, deletions or allocations. The
 * second puts the Linux host's store, working in a temporary directory, into the interface block,
 * so that links and different spellings of a path come into play. Most tests act through the kvfs
 * functions and then look at what the storage holds. Failures are read from kv_errno, which has to
 * be cleared between checks.
 */
#include "host/linux/store.h"
#include "host/slots.h"
#include "runtime/platform/console.h"
#include "runtime/platform/file.h"
#include "runtime/platform/memory.h"
#include "runtime/platform/target.h"
#include "tests/support/test_host.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

// Holds one open file at a time, over a store that starts with the ten bytes of "old".
class File : public testing::Test {
protected:
    File() { host.files["old"] = "0123456789"; }
    ~File() override { kvfs_fclose(file); }

    bool open(const char* path, const char* mode) {
        // The previous handle is passed along, so a test can open the next file without closing
        // the last. A failed opening leaves `file` null.
        return (file = kvfs_freopen(path, mode, file)) != nullptr;
    }
    // Clears the member first, so that the destructor does not close the same file twice.
    int close() { return kvfs_fclose(std::exchange(file, nullptr)); }
    // With items of one byte, the result is the number of bytes taken.
    uint32_t write(const std::string& text) { return kvfs_fwrite(text.data(), 1, text.size(), file); }

    std::string read(uint32_t count = 100) {
        std::string text(count, '\0');
        // Cuts the buffer down to what was read. The default of 100 is more than "old" holds, so
        // it reads to the end.
        text.resize(kvfs_fread(text.data(), 1, count, file));
        return text;
    }

    // Clears the error as it reads it, so a later check cannot be satisfied by an older failure.
    static int takeError() { return std::exchange(kv_errno, 0); }

    TestHost host;
    KVFSFile* file = nullptr;
};

TEST_F(File, ModeLettersDecideWhatIsReadAndWhereAWriteGoes) {
    // Each case gives the mode, the position after opening, what a read of three bytes from the
    // start returns, and what is stored after writing "xy". With "+br" the write follows the read
    // and replaces bytes 3 and 4; with "a" it goes to the end in spite of the seek. Modes "r" and
    // "b" store nothing, yet raise no error.
    const std::tuple<const char*, int, const char*, const char*> cases[] = {
        {"r", 0, "012", "0123456789"}, {"b", 0, "", "0123456789"},      {"w", 0, "", "xy"},
        {"w+", 0, "", "xy"},           {"+br", 0, "012", "012xy56789"}, {"a", 10, "012", "0123456789xy"},
        {"aw", 0, "", "xy"},
    };
    for (const auto& [mode, position, firstBytes, stored] : cases) {
        SCOPED_TRACE(mode);
        // The case before may have stored something else.
        host.files["old"] = "0123456789";
        ASSERT_TRUE(open("old", mode));
        EXPECT_EQ(kvfs_ftell(file), position);
        kvfs_fseek(file, 0, kv::kSeekSet);
        EXPECT_EQ(read(3), firstBytes);
        write("xy");
        EXPECT_FALSE(kvfs_ferror(file));
        // The store still has the old bytes here: writes stay in memory until the file is closed
        // or flushed.
        EXPECT_EQ(host.files["old"], "0123456789");
        EXPECT_EQ(close(), 0);
        EXPECT_EQ(host.files["old"], stored);
    }
}

// Opening with "w" empties only the copy in memory. As a write of no bytes does not count as a
// change, "old" keeps its content and "new" is never created.
TEST_F(File, NothingIsStoredUnlessSomethingWasWritten) {
    for (const char* path : {"old", "new"}) {
        ASSERT_TRUE(open(path, "w"));
        write("");
        EXPECT_EQ(close(), 0);
    }
    EXPECT_THAT(host.files, ElementsAre(Pair("old", "0123456789")));
}

TEST_F(File, OpeningFailsWithAReason) {
    EXPECT_FALSE(open("new", "r"));
    EXPECT_EQ(takeError(), kv::kNoSuchFile);
    EXPECT_FALSE(open("old", nullptr));
    EXPECT_EQ(takeError(), kv::kInvalidArgument);
    // One character more than the longest name accepted, which the next test uses.
    EXPECT_FALSE(open(std::string(241, 'n').c_str(), "w"));
    EXPECT_EQ(takeError(), kv::kInvalidArgument);
    // Opening for appending needs two allocations, so each of them is made to fail in turn.
    for (size_t allocations : {0, 1}) {
        host.allocationsLeft = allocations;
        EXPECT_FALSE(open("old", "a"));
        EXPECT_EQ(takeError(), kv::kOutOfMemory);
    }
    host.allocationsLeft = 1;
    EXPECT_TRUE(open("old", "r")) << "a file that is only read is not copied";
}

TEST_F(File, TheLongestNameIsKeptWhole) {
    const std::string name(240, 'n');
    ASSERT_TRUE(open(name.c_str(), "w"));
    write("x");
    close();
    EXPECT_EQ(host.files[name], "x");
}

TEST_F(File, ReadsCountWholeItemsAndHonourAPushedByte) {
    ASSERT_TRUE(open("old", "r"));
    char items[] = "............";
    // Ten bytes hold two whole items of four. The two bytes left over are copied but not counted.
    EXPECT_EQ(kvfs_fread(items, 4, 3, file), 2U);
    EXPECT_STREQ(items, "0123456789..");
    EXPECT_TRUE(kvfs_feof(file));
    // Only the low byte is kept, and 0xFF must come back as a byte that differs from the end
    // marker. Pushing it back also clears the end-of-file state.
    EXPECT_EQ(kvfs_ungetc(0x1FF, file), 0xFF);
    EXPECT_FALSE(kvfs_feof(file));
    EXPECT_EQ(kvfs_getc(file), 0xFF);
    EXPECT_EQ(kvfs_getc(file), kv::kEndOfFile);

    kvfs_ungetc('x', file);
    // The seek discards the pushed 'x' and moves to position 8, so the read below gives the pushed
    // 'y' and then the last two bytes.
    kvfs_fseek(file, -2, kv::kSeekEnd);
    kvfs_ungetc('y', file);
    EXPECT_EQ(read(3), "y89");
    // Exactly as many bytes were asked for as were left, and the end is noticed only by a read
    // that goes beyond it.
    EXPECT_FALSE(kvfs_feof(file));
}

TEST_F(File, SeeksMayPassTheEndButNotTheStart) {
    ASSERT_TRUE(open("new", "w"));
    // Moves past the end of an empty file. The write that follows fills the five bytes in between
    // with zeros and leaves the position at 6.
    EXPECT_EQ(kvfs_fseek(file, 5, kv::kSeekSet), 0);
    EXPECT_TRUE(kvfs_feof(file));
    write("x");
    // From position 6, -7 lands before the start, INT32_MAX past the end overflows 32 bits, -1
    // from the start is negative, and 3 is no valid origin. None of them may move the position.
    for (const auto& [offset, whence] : {std::pair(-7, 1), {INT32_MAX, 2}, {-1, 0}, {0, 3}}) {
        kvfs_clearerr(file);
        EXPECT_EQ(kvfs_fseek(file, offset, whence), -1);
        EXPECT_EQ(takeError(), kv::kInvalidArgument);
        EXPECT_TRUE(kvfs_ferror(file));
        EXPECT_EQ(kvfs_ftell(file), 6);
    }
    close();
    // The suffix makes a std::string of the full length; a plain literal would end at its first
    // zero byte.
    EXPECT_EQ(host.files["new"], "\0\0\0\0\0x"s);
}

TEST_F(File, AWriteThatCannotFitFailsAndLosesNothing) {
    ASSERT_TRUE(open("new", "w"));
    const size_t before = host.allocationCount;
    // Fills the buffer to its last byte, so that even one more byte has to enlarge it.
    for (int i = 0; i < 1024; ++i) {
        write("x");
    }
    EXPECT_EQ(host.allocationCount - before, 3U) << "256, 512 and 1024 bytes";

    // In 32 bits the first product, 2 times 0x80000001, wraps to 2, and the second size added to
    // 1024 wraps to 23. The third sum fits, but the next power of two above it is 2^32, which does
    // not. The last attempt takes the realloc slot away and must stay last, as the slot is not
    // restored.
    const std::function<uint32_t()> attempts[] = {
        [&] { return kvfs_fwrite("ab", 0x8000'0001, 2, file); },
        [&] { return kvfs_fwrite("ab", 1, UINT32_MAX - 1000, file); },
        [&] { return kvfs_fwrite("ab", 1, 0x8000'0000, file); },
        [&] { return kv_program_api_block.realloc = 0, write("y"); },
    };
    for (const auto& attempt : attempts) {
        kvfs_clearerr(file);
        EXPECT_EQ(attempt(), 0U);
        EXPECT_EQ(takeError(), kv::kOutOfMemory);
        EXPECT_TRUE(kvfs_ferror(file));
    }
    close();
    EXPECT_EQ(host.files["new"], std::string(1024, 'x'));
}

TEST_F(File, ARefusedWriteBackIsReportedAndCanBeTriedAgain) {
    ASSERT_TRUE(open("old", "w"));
    write("first");
    host.refuseWrites = true;
    EXPECT_EQ(kvfs_fflush(file), -1);
    EXPECT_EQ(takeError(), kv::kIoError);
    EXPECT_TRUE(kvfs_ferror(file));
    host.refuseWrites = false;
    // The refused flush kept the data, so trying again stores it.
    EXPECT_EQ(kvfs_fflush(file), 0);

    kv_program_api_block.write_file = 0;
    // Nothing has been written since the last flush, so the missing slot is not needed. The text
    // added next does need it, and close then reports the loss.
    EXPECT_EQ(kvfs_fflush(file), 0);
    write(" and lost");
    EXPECT_EQ(close(), -1);
    EXPECT_EQ(host.files["old"], "first");
}

TEST_F(File, ConsoleInputComesLineByLine) {
    host.input = {"ab", "", "c"};
    // The mode has no effect on the console: opened with "w", it still reads and refuses the
    // write.
    ASSERT_TRUE(open("__kvfs_stdin", "w"));
    EXPECT_EQ(write("x"), 0U);
    EXPECT_EQ(read(3), "ab\n");
    // Three bytes were satisfied by the first line, so the host was asked only once although more
    // lines were waiting.
    ASSERT_EQ(host.reads.size(), 1U);
    EXPECT_THAT(host.reads[0], testing::FieldsAre("", 510, 0));
    // Each line gets a newline, so the empty one arrives as "\\n" alone.
    EXPECT_EQ(read(), "\nc\n");
    EXPECT_TRUE(kvfs_feof(file));
    EXPECT_EQ(kvfs_fseek(file, 0, kv::kSeekSet), -1);
}

TEST_F(File, BothConsoleOutputsShareThePendingLine) {
    for (const char* path : {"__kvfs_stdout", "__kvfs_stderr"}) {
        ASSERT_TRUE(open(path, "r"));
        EXPECT_EQ(write("ab"), 2U);
        // Each opening counts its own bytes from 0, although the text of both goes into one line.
        EXPECT_EQ(kvfs_ftell(file), 2);
        EXPECT_EQ(read(), "");
    }
    close();
    // Closing does not send an unfinished line; that takes the explicit flush.
    EXPECT_THAT(host.output, IsEmpty());
    kv_lua_flush_output();
    EXPECT_THAT(host.output, ElementsAre("abab"));
}

TEST_F(File, RenamingNeverLosesTheFile) {
    EXPECT_EQ(kvfs_rename("old", "old"), 0);
    // Naming the same path twice is no shortcut: the file must exist before the names are
    // compared.
    EXPECT_EQ(kvfs_rename("missing", "missing"), -1);
    EXPECT_EQ(takeError(), kv::kNoSuchFile);
    host.refuseWrites = true;
    EXPECT_EQ(kvfs_rename("old", "refused"), -1);
    EXPECT_EQ(takeError(), kv::kIoError);
    host.refuseWrites = false;
    EXPECT_EQ(kvfs_rename("old", "new"), 0);
    host.refuseDeletes = true;
    // The new name is written before the old one is deleted, so a refused deletion leaves the
    // bytes under both names. In the other order a failure could lose them.
    EXPECT_EQ(kvfs_rename("new", "twin"), -1);
    EXPECT_EQ(takeError(), kv::kIoError);
    EXPECT_THAT(host.files, ElementsAre(Pair("new", "0123456789"), Pair("twin", "0123456789")));
}

TEST_F(File, WholeFilesAreCopiedInAndOut) {
    // Null data is accepted only with a size of zero, which creates an empty file.
    EXPECT_FALSE(kvfs_write_entire_file("new", nullptr, 1));
    EXPECT_TRUE(kvfs_write_entire_file("empty", nullptr, 0));
    void* data = nullptr;
    uint32_t size = 0;
    for (const char* path : {"old", "empty"}) {
        ASSERT_TRUE(kvfs_read_entire_file(path, &data, &size));
        EXPECT_EQ(std::string(static_cast<char*>(data), size), host.files.at(path));
        // The caller owns the buffer that was read and has to free it.
        kv::free(data);
    }
    EXPECT_FALSE(kvfs_read_entire_file("new", &data, &size));
    host.allocationsLeft = 0;
    EXPECT_FALSE(kvfs_read_entire_file("old", &data, &size));
}

TEST_F(File, WithoutItsSlotsTheStoreLooksEmptyAndRefusesChanges) {
    // Zero marks a slot the host does not offer. Each gap takes the form of an ordinary failure: a
    // file not found, an i/o error, or console input that has ended.
    kv_program_api_block.stat_file = kv_program_api_block.delete_file = kv_program_api_block.read_line = 0;
    EXPECT_FALSE(open("old", "r"));
    EXPECT_STREQ(kv::strerror(takeError()), "no such file");
    EXPECT_EQ(kvfs_remove("old"), -1);
    EXPECT_STREQ(kv::strerror(takeError()), "i/o error");
    ASSERT_TRUE(open("__kvfs_stdin", "r"));
    EXPECT_EQ(kvfs_getc(file), kv::kEndOfFile);
}

// The Linux host's store over a directory of its own, in the interface block for as long as the test runs.
class StoreFile : public testing::Test {
protected:
    using Listing = std::map<std::string, std::string>;

    // Members are built before this body runs, so the three slots set here stand whatever the
    // constructor of `host` did to the block. The directory is filled before the store is opened
    // on it.
    StoreFile() {
        fill();
        store.emplace(directory);
        // The slots hold plain functions, which receive no object, so a static pointer leads them
        // to the store of the running test.
        gStore = &*store;
        kv_program_api_block.stat_file = host::slotOf(statFile);
        kv_program_api_block.write_file = host::slotOf(writeFile);
        kv_program_api_block.delete_file = host::slotOf(deleteFile);
    }
    ~StoreFile() override {
        gStore = nullptr;
        std::filesystem::remove_all(directory);
    }

    // Two files hold the same bytes, and so do two empty ones; a link names a file, and another a directory.
    void fill() const {
        // Emptying the directory first makes each call produce the same state. For a link,
        // remove_all takes the link and not what it points to.
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            std::filesystem::remove_all(entry);
        }
        for (const auto& [name, bytes] : {std::pair("a.txt", "alpha"),
                                          {"twin.txt", "alpha"},
                                          {"dir/c.txt", "gamma"},
                                          {"empty", ""},
                                          {"void", ""}}) {
            std::filesystem::create_directories((directory / name).parent_path());
            std::ofstream(directory / name) << bytes;
        }
        // The target is relative, so it is looked up from the directory that holds the link.
        std::filesystem::create_symlink("a.txt", directory / "link.txt");
        std::filesystem::create_directory_symlink("dir", directory / "alias");
    }

    // Each file by its name, with its bytes; a link gives where it points.
    Listing listing() const {
        Listing found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
            const std::string name = entry.path().lexically_relative(directory);
            // Links come first because is_regular_file follows them, and a link to a file would
            // otherwise be listed with that file's bytes. The iterator does not enter linked
            // directories, so "alias" appears as one entry. Plain directories are left out.
            if (entry.is_symlink()) {
                found[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
            } else if (entry.is_regular_file()) {
                found[name] = (std::ostringstream() << std::ifstream(entry.path()).rdbuf()).str();
            }
        }
        return found;
    }

    TestHost host;
    const std::filesystem::path directory = makeDirectory();
    std::optional<host::Store> store;

private:
    static std::filesystem::path makeDirectory() {
        // mkdtemp replaces the six X characters in place, so it needs a string it can write to.
        // The result is copied into a path before that string goes.
        std::string pattern = (std::filesystem::temp_directory_path() / "korvel-store-XXXXXX").string();
        return mkdtemp(pattern.data());
    }

    static int statFile(const char* path, KvHostFileInfo* info) {
        const auto bytes = gStore->read(path);
        // When the store finds no such file, `info` stays as it was and the result is 0.
        if (bytes) {
            *info = {reinterpret_cast<const uint8_t*>(bytes->data()), static_cast<uint32_t>(bytes->size()),
                     0};
        }
        return bytes.has_value();
    }
    static int writeFile(const char* path, const void* data, uint32_t size) {
        return gStore->write(path, {static_cast<const char*>(data), size});
    }
    static int deleteFile(const char* path) { return gStore->remove(path); }

    static inline host::Store* gStore = nullptr;
};

TEST_F(StoreFile, RenamingToAnotherNameOfTheSameFileChangesNothing) {
    // The pairs differ by a leading slash, by dots, by a doubled slash or by a link, but lead to
    // one file. As renaming writes the new name and then deletes the old, taking them for two
    // files would delete the only copy.
    const std::pair<const char*, const char*> cases[] = {
        {"a.txt", "/a.txt"},           {"a.txt", "./a.txt"},         {"/a.txt", "a.txt"},
        {"a.txt", ".//a.txt"},         {"a.txt", "dir/../a.txt"},    {"dir/c.txt", "dir//c.txt"},
        {"dir/c.txt", "/dir/./c.txt"}, {"dir/c.txt", "alias/c.txt"}, {"a.txt", "link.txt"},
        {"link.txt", "a.txt"},         {"empty", "/empty"},
    };
    const Listing before = listing();
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(std::string(from) + " to " + to);
        // Starts each case afresh, so that one failure does not spoil the next.
        fill();
        EXPECT_EQ(kvfs_rename(from, to), 0);
        EXPECT_EQ(listing(), before);
    }
}

TEST_F(StoreFile, RenamingToAnotherFileReplacesItThoughBothHoldTheSameBytes) {
    // Both files hold "alpha", so equal content must not be taken for the same file: "a.txt" has
    // to go.
    EXPECT_EQ(kvfs_rename("a.txt", "twin.txt"), 0);
    EXPECT_EQ(kvfs_rename("/empty", "void"), 0);
    EXPECT_EQ(kvfs_rename("./dir/c.txt", "c.txt"), 0);
    // "link.txt" remains although its target has gone, and "dir", now empty, does not show in a
    // listing of files and links.
    EXPECT_EQ(listing(), (Listing{{"alias", "-> dir"},
                                  {"c.txt", "gamma"},
                                  {"link.txt", "-> a.txt"},
                                  {"twin.txt", "alpha"},
                                  {"void", ""}}));
}

} // namespace
