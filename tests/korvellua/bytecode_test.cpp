/*
 * Checks the KLBC format from both sides: what the compiler writes, byte for byte, and how the
 * loader answers images that are cut, altered or read through the host's files. The tests derive
 * their images from `kImage`, so a change of its layout also changes the offsets and sizes they
 * use.
 */
#include "korvellua/korvellua.h"
#include "tests/support/test_host.h"

#include <gmock/gmock.h>

namespace korvel::lua {
namespace {

using namespace std::string_literals;

// The version is at 4, the length of the name at 8, the name at 12, the length of the source at 13
// and the source at 17, 25 bytes in all. The `s` suffix keeps the zero bytes, at which a plain
// literal would end.
const std::string kImage = "KLBC\1\0\0\0\1\0\0\0a\x08\0\0\0return 1"s;

LuaResult runImage(const std::string& image) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
    LuaVM vm;
    return runLuaBytecode(vm, {{bytes, bytes + image.size()}});
}

TEST(Klbc, HoldsTheNameAndTheSource) {
    const LuaBytecode compiled = LuaVM().compileScript("return 1", "a");
    EXPECT_EQ(std::string(compiled.bytes.begin(), compiled.bytes.end()), kImage);
    EXPECT_EQ(runImage(kImage + "trailing").value.asInteger(), 1);
    // The new source is also 8 bytes long, so the length before it still holds.
    EXPECT_EQ(runImage(std::string(kImage).replace(17, 8, "error(7)")).error, "a:1: 7");
    EXPECT_THROW(LuaVM().compileScript("return +", "a"), kv::runtime_error);
}

TEST(Klbc, RefusesAnImageCutAnywhere) {
    for (size_t size = 0; size < kImage.size(); ++size) {
        // At 12 the name's length is there but not the name, and from 17 on the source is short.
        // Sizes 8 to 11 and 13 to 16 cut a length field instead.
        const bool cutsAString = size == 12 || size >= 17;
        const char* expected = size < 8      ? "bytecode file is too small"
                               : cutsAString ? "bytecode string exceeds file size"
                                             : "bytecode is truncated";
        EXPECT_EQ(runImage(kImage.substr(0, size)).error, expected) << size;
    }
}

TEST(Klbc, RefusesAlteredFields) {
    const auto errorWith = [](size_t offset, const std::string& bytes) {
        return runImage(std::string(kImage).replace(offset, bytes.size(), bytes)).error;
    };
    EXPECT_EQ(errorWith(0, "k"), "invalid KorvelLua bytecode header");
    EXPECT_EQ(errorWith(4, "\2"), "unsupported KorvelLua bytecode version");
    // Added to the offset 12 in 32 bits, this length would wrap to 11 and seem to fit.
    EXPECT_EQ(errorWith(8, "\xff\xff\xff\xff"), "bytecode string exceeds file size");
    EXPECT_EQ(errorWith(13, "\xff\xff\xff\xff"), "bytecode string exceeds file size");
    // Offset 24 is the last byte of the source, 17 + 7, hence column 8.
    EXPECT_EQ(errorWith(24, "$"), "a:1:8: unexpected character '$'");
}

TEST(Klbc, GoesThroughTheStore) {
    TestHost host;
    host.files["empty"] = "";
    LuaVM vm;
    ASSERT_TRUE(vm.writeBytecodeFile("return 1", "out", "a"));
    EXPECT_EQ(host.files["out"], kImage);
    EXPECT_EQ(vm.runScriptFromBytecodeFile("out").value.asInteger(), 1);
    EXPECT_EQ(runLuaBytecodeFile(vm, "empty").error, "bytecode file is too small");
    EXPECT_EQ(runLuaScriptFromBytecodeFile(vm, "none").error, "failed to open file: none");
    EXPECT_EQ(vm.runBytecodeFile("__kvfs_stdin").error, "failed to size file: __kvfs_stdin");
}

TEST(Klbc, SaysWhyNoFileWasWritten) {
    TestHost host;
    LuaVM vm;
    const auto errorOf = [&](const char* source, const kv::string& path) {
        kv::string error;
        EXPECT_FALSE(vm.writeBytecodeFile(source, path, "a", &error));
        return error;
    };
    // The source has three characters, so the error is placed just past its end.
    EXPECT_EQ(errorOf("x =", "out"), "a:1:4: expected expression");
    const kv::string longPath(300, 'p');
    EXPECT_EQ(errorOf("", longPath), "failed to open file for writing: " + longPath);
    host.refuseWrites = true;
    EXPECT_EQ(errorOf("", "out"), "failed to write file: out");
    EXPECT_FALSE(vm.writeBytecodeFile("", "out", "a", nullptr));
    // No failed attempt may leave a file behind, not even an empty one.
    EXPECT_TRUE(host.files.empty());
}

} // namespace
} // namespace korvel::lua
