#include "tests/korvelscript/script_test.h"

#include <functional>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// One of every record. No change to one byte makes it loop for long.
constexpr const char* kEveryRecord = R"(
function f(a, ...)
  local b = a + 1
  return b, ...
end
decay function d()
  for k, v in pairs({k: 1})
    print(k, v)
  end
end
for i = 1, 2
  if i == 1; x, y = f(i); else; d(); end
end
for v in [3]
  while pass(); break; end
  repeat; x += v; until not pass()
end
print(x)
)";

std::string u32(uint32_t value) {
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

std::string str(const std::string& text) {
    return u32(text.size()) + text;
}

// The file of "function f()", "return 7", "end" on lines 2 to 4 of d/a.ks, put together by hand.
std::string handMadeImage(char version) {
    const std::string location = str("d") + (version >= 5 ? str("d/a.ks") : "");
    const auto line = [&](uint32_t number) { return version >= 6 ? u32(number) : ""; };
    const std::string zero(1, '\0');
    return std::string("KSBC") + version + zero + location + u32(3) +                                  //
           str("function f()") + line(1) + u32(4) + str("function") + str("f") + str("(") + str(")") + //
           str("return 7") + line(2) + u32(2) + str("return") + str("7") +                             //
           str("end") + line(3) + u32(1) + str("end") +                                                //
           u32(2) + "\x08" + u32(1) + u32(0) + "\x07" + u32(0) + u32(0) + // instructions
           u32(2) + u32(1) + u32(1) + zero + u32(0) + u32(1) + zero +     // chunks
           u32(0) + u32(0) + u32(0) + u32(0) + u32(0) +                   // no if groups and no loops
           u32(1) + u32(0) + u32(1) + u32(1) + u32(2) + location;
}

class BytecodeFile : public ScriptTest {
protected:
    // `pass` is false every third time.
    BytecodeFile() {
        script.pushFunction("pass", [asked = 0](const kv::vector<Variable>&) mutable {
            return Variable::makeBool(++asked % 3 != 0);
        });
    }

    std::string save(const BytecodeProgram& program) {
        script.saveBytecode(program, "p.ksbc");
        return host.files["p.ksbc"];
    }

    BytecodeProgram load(const std::string& image) {
        host.files["p.ksbc"] = image;
        return script.loadBytecode("p.ksbc");
    }

    std::string errorOfAltered(const char* source, const std::function<void(BytecodeProgram&)>& alter) {
        BytecodeProgram program = script.compileToBytecode(source);
        alter(program);
        return errorOf([&] { script.runBytecode(load(save(program))); });
    }
};

TEST_F(BytecodeFile, IsWrittenByteForByte) {
    EXPECT_EQ(save(script.compileToBytecode(" \nfunction f()\n  return 7\nend", "d/a.ks")), handMadeImage(6));
}

TEST_F(BytecodeFile, OlderVersionsAreReadAndSavedAsTheNewest) {
    for (const char version : {4, 5, 6}) {
        const BytecodeProgram program = load(handMadeImage(version) + "trailing bytes");
        EXPECT_EQ(program.version, version);
        EXPECT_EQ(program.lines[2].sourceLine, version == 6 ? 3U : 2U);
        EXPECT_EQ(textOf(program.functionDecls[0].scriptPath), version == 4 ? "" : "d/a.ks");
        EXPECT_EQ(load(save(program)).version, 6);
        script.runBytecode(program);
        script.runScript("print(f()); f = not");
    }
    EXPECT_THAT(host.output, ElementsAre("7", "7", "7"));
}

TEST_F(BytecodeFile, AProgramComesBackWhole) {
    const std::string image = save(script.compileToBytecode(kEveryRecord));
    EXPECT_EQ(save(load(image)), image);
    script.runBytecode(load(image));
    EXPECT_THAT(host.output, ElementsAre("k 1", "8"));
}

TEST_F(BytecodeFile, FailuresNameThePath) {
    const BytecodeProgram program;
    const std::string tooLong(300, 'p');
    EXPECT_EQ(errorOf([&] { script.loadBytecode("none"); }),
              "Failed to open bytecode file for reading: none");
    EXPECT_EQ(errorOf([&] { script.saveBytecode(program, tooLong.c_str()); }),
              "Failed to open bytecode file for writing: " + tooLong);
    EXPECT_EQ(errorOf([&] { load("ABCD"); }), "Invalid bytecode file (bad magic): p.ksbc");
    EXPECT_EQ(errorOf([&] { load(handMadeImage(3)); }), "Unsupported bytecode version: 3");
    EXPECT_EQ(errorOf([&] { load(handMadeImage(7)); }), "Unsupported bytecode version: 7");
    host.refuseWrites = true;
    EXPECT_EQ(errorOf([&] { save(program); }), "Failed to write bytecode file: p.ksbc");
}

TEST_F(BytecodeFile, IsRefusedWhenCutAtAnyByte) {
    for (const std::string& image :
         {save(script.compileToBytecode(kEveryRecord)), handMadeImage(4), handMadeImage(5)}) {
        for (size_t size = 0; size < image.size(); ++size) {
            ASSERT_EQ(errorOf([&] { load(image.substr(0, size)); }),
                      "Invalid bytecode file (truncated): p.ksbc")
                << size;
        }
    }
}

// The sanitizers are the judges here; 0xFF in the top byte makes every count huge and every range wrap.
TEST_F(BytecodeFile, RunsOrFailsWithAnyByteAltered) {
    const std::string image = save(script.compileToBytecode(kEveryRecord));
    size_t failures = 0;
    size_t runs = 0;
    for (size_t position = 0; position < image.size(); ++position) {
        for (const int value : {0, image[position] + 1, 0xFF}) {
            std::string altered = image;
            altered[position] = static_cast<char>(value);
            ++(errorOf([&] { script.runBytecode(load(altered)); }) == "no error" ? runs : failures);
        }
    }
    EXPECT_GT(runs, 0U);
    EXPECT_GT(failures, 0U);
}

TEST_F(BytecodeFile, AnIndexIsCheckedWhenItIsUsed) {
    const std::pair<const char*, const char*> cases[] = {
        {"x = 1", "Bytecode line index out of range"},
        {"if x; end", "Bytecode if-group index out of range"},
        {"while x; end", "Bytecode while-loop index out of range"},
        {"repeat; until true", "Bytecode repeat-loop index out of range"},
        {"for i = 1, 2; end", "Bytecode numeric-for index out of range"},
        {"for v in []; end", "Bytecode generic-for index out of range"},
        {"function f(); end", "Bytecode function-declaration index out of range"},
    };
    for (const auto& [source, message] : cases) {
        EXPECT_THAT(errorOfAltered(source, [](auto& p) { p.instructions[0].operand = 9; }),
                    testing::StartsWith(std::string("KorvelScript error: ") + message));
    }
    EXPECT_EQ(errorOfAltered("", [](auto& p) { p.chunks.clear(); }), "Invalid bytecode chunk index");
    EXPECT_EQ(errorOfAltered("x; y", [](auto& p) { p.chunks[0].firstInstruction = UINT32_MAX; }),
              "Bytecode chunk range is out of bounds");
    EXPECT_EQ(errorOfAltered("error('x')", [](auto& p) { p.instructions[0].opcode = BytecodeOp{10}; }),
              "no error");
    EXPECT_EQ(errorOfAltered("function f(); return 7; end; assert(f() == 7)",
                             [](auto& p) { p.functionDecls[0].bodyEnd = UINT32_MAX; }),
              "no error");
}

TEST_F(BytecodeFile, AChunkThatContainsItselfIsAnError) {
    const char* const blocks[] = {"if true; end", "while true; end", "repeat; until true",
                                  "for i = 1, 1; end", "for v in [1]; end"};
    for (const char* source : blocks) {
        EXPECT_THAT(errorOfAltered(source, [](auto& p) { p.chunks[1] = p.chunks[0]; }),
                    HasSubstr("KorvelScript error"))
            << source;
    }
}

TEST_F(BytecodeFile, AnyInstructionSurvivesAnyLine) {
    const char* const blocks =
        "if true; break; end; while true; break; end; repeat; until true; for i = 1, 1; end;"
        "for v in [1]; end; function f(); end; x = 1; x; return";
    const BytecodeProgram model = script.compileToBytecode(blocks);
    const BytecodeChunk main = model.chunks[0];
    for (const char* statement :
         {"\n", "for", "for i", "for i = 1", "for k, in", "local a", "a, b = 1", "t[1] = 2", "x = [1]",
          "x += f(1)", "function", "local function", "return", "else", "end = 5"}) {
        for (uint32_t i = 0; i < main.instructionCount; ++i) {
            BytecodeProgram program = model;
            program.chunks[0] = {main.firstInstruction + i, 1, false};
            program.repeatLoops[0].bodyChunk = program.whileLoops[0].bodyChunk;
            for (ParsedScriptLine& line : program.lines) {
                line = script.parseLines(statement)[0];
            }
            EXPECT_THAT(
                errorOf([&] { script.runBytecode(load(save(program))); }),
                testing::AnyOf("no error", "break used outside a loop", HasSubstr("KorvelScript error")));
        }
    }
}

} // namespace
