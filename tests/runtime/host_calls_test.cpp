/*
 * Drives the program's host services through a TestHost, which supplies files, input lines and
 * memory and records output and reads. The first tests spoil the global interface block and check
 * which calls still work; the later ones follow text through the console and exceptions through
 * the shell. Each scenario builds its own host before it touches the block or writes anything.
 */
#include "runtime/platform/console.h"
#include "runtime/platform/host_slot.h"
#include "runtime/platform/memory.h"
#include "runtime/shell/shell.h"
#include "runtime/support/exception.h"
#include "tests/support/test_host.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(InterfaceBlock, EveryCallFailsQuietlyWithoutAValidBlock) {
    using Damage = void (*)(kv_program_api&);
    const Damage damages[] = {
        [](kv_program_api& block) { block.magic ^= 1; },
        [](kv_program_api& block) { block.version = 0; },
        [](kv_program_api& block) { block.size = 0; },
        [](kv_program_api& block) { block.size = 12; },
    };
    for (Damage damage : damages) {
        TestHost host;
        host.files["a"] = "text";
        host.input = {"line"};
        // The host is complete at this point, with a file and a line to offer, so the failures
        // below come from the damaged block alone.
        damage(kv_program_api_block);

        KvHostFileInfo info{};
        char line[8];
        EXPECT_EQ(kv_lua_app_stat_file("a", &info), 0);
        EXPECT_EQ(kv_lua_app_write_file("b", "x", 1), 0);
        EXPECT_EQ(kv_lua_app_delete_file("a"), 0);
        EXPECT_FALSE(kv_lua_readline(line, sizeof line, "", 0));
        EXPECT_EQ(kv::malloc(1), nullptr);
        EXPECT_EQ(kv::realloc(nullptr, 1), nullptr);
        writeLine("lost");
        EXPECT_THAT(host.output, IsEmpty());
    }
}

TEST(InterfaceBlock, AShortBlockOrAZeroSlotLosesOnlyThoseServices) {
    TestHost host;
    kv_program_api_block.size = 0x54;
    kv_program_api_block.write_file = 0;
    // A slot takes four bytes: the one at 0x50 ends exactly at the size 0x54, and the next would
    // end at 0x58. In the last check, adding four to the offset in 32 bits would wrap to 2 and
    // seem to fit.
    EXPECT_TRUE(kv_program_api_field_ready(0x50));
    EXPECT_FALSE(kv_program_api_field_ready(0x54));
    EXPECT_FALSE(kv_program_api_field_ready(UINT32_MAX - 1));

    void* block = kv::malloc(4);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(kv::realloc(block, 8), nullptr);
    // A failed realloc leaves the old block with its owner, so it still has to be freed.
    kv::free(block);
    EXPECT_EQ(kv_lua_app_write_file("b", "x", 1), 0);
    writeLine("heard");
    EXPECT_THAT(host.output, ElementsAre("heard"));
}

TEST(Memory, AnObjectTakesAtLeastOneByteOrHaltsTheMachine) {
    TestHost host;
    kv::free(kv::allocateObject(0));
    EXPECT_EQ(host.lastAllocationSize, 1u);
    host.allocationsLeft = 0;
    EXPECT_EQ(kv::malloc(1), nullptr);
    // Plain malloc reports exhaustion with a null pointer, but allocateObject does not return. The
    // death check runs in a child process, so this one carries on.
    EXPECT_DEATH(kv::free(kv::allocateObject(1)), "machine halted");
}

TEST(Console, BytesBecomeLines) {
    // A line holds 511 characters: a newline right after a full one adds no empty line, and longer
    // text is split. Backspace removes a character but stops at the line's start, a carriage
    // return vanishes, and a zero byte hides the rest of its line. The last case has no newline
    // and needs the flush.
    const std::string full(511, 'x');
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {full + "\n", {full}},
        {full + full + "y\n", {full, full, "y"}},
        {"a\bb\n\bc\rd\r\n\n", {"b", "cd", ""}},
        {std::string("a\0b\n", 4), {"a"}},
        {"unfinished", {"unfinished"}},
    };
    for (const auto& [bytes, lines] : cases) {
        TestHost host;
        kv_lua_write(bytes.data(), bytes.size());
        kv_lua_flush_output();
        EXPECT_EQ(host.output, lines);
    }
}

TEST(Console, AReadFlushesUnlessItIsRefused) {
    TestHost host;
    host.input = {"typed"};
    char line[8];
    writeText("pending");
    // A buffer of size zero is refused before the flush, so the pending text stays where it is.
    EXPECT_FALSE(kv_lua_readline(line, 0, "> ", 1));
    EXPECT_THAT(host.output, IsEmpty());
    EXPECT_TRUE(kv_lua_readline(line, sizeof line, "> ", 1));
    EXPECT_THAT(host.output, ElementsAre("pending"));
    EXPECT_STREQ(line, "typed");
}

TEST(Console, AFormattedErrorIsCutShort) {
    TestHost host;
    kv_lua_write_errorf("<%s>\n", nullptr);
    // Without a format the argument itself is written, here cut to 319 of its 400 characters.
    kv_lua_write_errorf(nullptr, std::string(400, 'e').c_str());
    kv_lua_flush_output();
    EXPECT_THAT(host.output, ElementsAre("<>", std::string(319, 'e')));
}

// Fails in both places the shell calls: autorun with a plain int, runLine with an exception that
// carries the line. The destructor writes a line, so the output shows whether the session ended
// before the report.
struct ThrowingSession : kv::ShellSession {
    ~ThrowingSession() override { writeLine("closed"); }
    void autorun(const char*) override { throw 1; }
    bool runLine(kv::string_view line) override { throw kv::runtime_error(kv::string(line)); }
};

constexpr kv::ShellProfile kThrowingShell = {
    "demo",  "demo> ",
    "index", [] {},
    [] {},   []() -> kv::unique_ptr<kv::ShellSession> { return kv::make_unique<ThrowingSession>(); }};

TEST(Shell, AnEscapingExceptionIsReportedAfterTheInterpreterIsGone) {
    TestHost host;
    // The empty line is passed over and "broken" ends the first run, so the third line stays
    // unread. Once the index file exists, the second run fails in autorun before it reads, which
    // leaves the total at two reads.
    host.input = {"", "broken", "never read"};
    EXPECT_EQ(kv::runShell(kThrowingShell), 1);
    host.files["index"] = "";
    EXPECT_EQ(kv::runShell(kThrowingShell), 1);
    EXPECT_THAT(host.output, ElementsAre("closed", "demo: broken", "closed", "demo: unknown failure"));
    ASSERT_EQ(host.reads.size(), 2u);
    EXPECT_EQ(host.reads[0].prompt, "demo> ");
    EXPECT_EQ(host.reads[0].size, 4096u);
    EXPECT_EQ(host.reads[0].flag, 1);
}

} // namespace
