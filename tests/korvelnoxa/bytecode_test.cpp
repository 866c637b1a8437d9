/*
 * Checks the bytecode image format, what its reader accepts, and how the machine treats the
 * operands it finds. Some tests go from source through an image back to a Program with compiled();
 * others edit the bytes of kExample or build a Program by hand with runHandMade(), which can hold
 * sequences that the source language would not give. The reader checks the structure of the image,
 * and bad operands surface later, when their instruction runs. In the results, a leading "! "
 * marks an error.
 */
#include "korvelnoxa/frontend/bytecode_file.h"
#include "tests/korvelnoxa/support.h"

#include <gtest/gtest.h>

namespace korvel::ruby {
namespace {

using enum OpCode;
using namespace std::string_literals;

// "x = 1" under the chunk name "t".
const std::string kExample = "KNBC\1\0\0\0"
                             "\1\0\0\0t"
                             "\2\0\0\0"
                             "\1\1\0\0\0\0\0\0\0"
                             "\4\1\0\0\0x"
                             "\1\0\0\0"
                             "\6\0\0\0<main>"
                             "\0\0\0\0"
                             "\3\0\0\0"
                             "\0\0\0\0\0\0\0\0\0\1\0\0\0"
                             "\2\1\0\0\0\0\0\0\0\1\0\0\0"
                             "\3\0\0\0\0\0\0\0\0\1\0\0\0"s;

std::string runImage(const std::string& image) {
    // The bytes are viewed as unsigned so that values above 127, such as those in the length
    // tests, are copied unchanged.
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
    return shown(RubyVM().runBytecode({{bytes, bytes + image.size()}}));
}

std::string altered(size_t offset, const std::string& bytes) {
    // Overwrites as many bytes as it is given, so later offsets still hold. A replacement with a
    // zero byte needs the s suffix, since a plain literal would end before it.
    return std::string(kExample).replace(offset, bytes.size(), bytes);
}

Program compiled(const char* source) {
    // The Program is read back from its image, so the tests that use it cover the writer and the
    // reader too.
    return deserializeProgram(RubyVM().compileScript(source, "t"));
}

TEST(Bytecode, IsWrittenByteForByte) {
    const RubyBytecode image = RubyVM().compileScript("x = 1", "t");
    // The first 54 bytes run up to the instruction list, and three instructions of 13 bytes follow
    // (one for the operation, four each for a, b and the line), giving 93. This guards the offsets
    // used by the tests below.
    ASSERT_EQ(kExample.size(), 93U);
    EXPECT_EQ(std::string(image.bytes.begin(), image.bytes.end()), kExample);
    // Bytes after the last function are ignored.
    EXPECT_EQ(runImage(kExample + "ignored"), "1");

    Program program = compiled("1");
    // Compiling gives scalar constants here, so an array has to be put in by hand to reach this
    // error.
    program.constants[0] = RubyValue::makeArray();
    EXPECT_EQ(thrownBy([&] { serializeProgram(program); }),
              "bytecode serializer only supports scalar constants");
}

TEST(Bytecode, HoldsEachConstructsInstructionsAndLines) {
    const Program program = compiled(
        "if a then b\nelsif c else end\nwhile d do\nend\ndef f(p, p) def g end return end\n-f(1)[0]");
    std::string listing;
    for (const CompiledFunction& function : program.functions) {
        listing += text(function.name) + "/" + std::to_string(function.params.size()) + ":";
        // Each entry prints as operation,a,b@line. Jump operands are positions within the
        // function: the while condition is at 8, its false exit goes to 11, and the end of its
        // body jumps back to 8. The name f appears as constant 6 in the definition and again as 7
        // in the call, so mentions are not merged. The repeated parameter p counts twice, and a
        // bare return loads a constant before returning.
        for (const auto& [op, a, b, line] : function.instructions) {
            listing += " " + std::to_string(int(op)) + "," + std::to_string(a) + "," + std::to_string(b) +
                       "@" + std::to_string(line);
        }
        listing += "\n";
    }
    EXPECT_EQ(
        listing,
        "<main>/0: 1,0,0@1 20,5,0@1 1,1,0@1 3,0,0@1 19,8,0@1 1,2,0@2 20,8,0@2 19,8,0@2"
        " 1,3,0@3 20,11,0@3 19,8,0@3 22,6,1@5 1,7,0@6 0,8,0@6 21,1,0@6 0,9,0@6 25,0,0@6 9,0,0@6 3,0,0@6\n"
        "f/2: 22,4,2@5 0,5,0@5 23,0,0@5\n"
        "g/0:\n");
}

TEST(Bytecode, IsRefusedWhenCutAnywhere) {
    for (size_t size = 0; size < kExample.size(); ++size) {
        // At these sizes a string's length has been read but its bytes are cut: "t" starts at 12,
        // "x" at 31, and "<main>" covers 40 to 45. The error is then about the string and not
        // about the image in general.
        const bool inString = size == 12 || size == 31 || (size >= 40 && size < 46);
        const char* expected = size < 8   ? "! bytecode file is too small"
                               : inString ? "! bytecode string exceeds file size"
                                          : "! bytecode is truncated";
        EXPECT_EQ(runImage(kExample.substr(0, size)), expected) << size;
    }
}

TEST(Bytecode, IsCheckedOnlyAsFarAsReadingNeeds) {
    const std::string huge = "\xff\xff\xff\xff";
    EXPECT_EQ(runImage(altered(0, "KLBC")), "! invalid bytecode header");
    EXPECT_EQ(runImage(altered(4, "\2")), "! unsupported bytecode version");
    EXPECT_EQ(runImage(altered(8, huge)), "! bytecode string exceeds file size");
    EXPECT_EQ(runImage(altered(17, "\5")), "! bytecode constant type is not supported");
    // This zero is the count of functions. An image without any is refused, because the first one
    // is the entry.
    EXPECT_EQ(runImage(altered(32, "\0"s)), "! bytecode contains no entry function");
    // A huge count is not refused by itself; reading goes on until the bytes run out. Offset 50
    // below is the instruction count of main.
    EXPECT_EQ(runImage(altered(32, huge)), "! bytecode is truncated");
    EXPECT_EQ(runImage(altered(50, huge)), "! bytecode is truncated");
    // Replaces the store with an unknown operation, which is read without complaint and does
    // nothing when run. The 1 loaded before it stays on the stack, and the final Pop makes it the
    // result.
    EXPECT_EQ(runImage(altered(67, "\xc8")), "1");
    // Swaps the nine bytes of the integer constant for a boolean tag and the byte 7, which reads
    // as true. The rest moves up by seven bytes, which is harmless because the format stores no
    // offsets.
    EXPECT_EQ(runImage(std::string(kExample).replace(17, 9, "\3\7")), "true");
}

TEST(Bytecode, GivesSimpleFunctionsAFastKind) {
    const std::pair<const char*, FastKind> cases[] = {
        {"return [-x, not g, 1 + x < 2]", FastKind::Expression},
        {"x * x", FastKind::None},
        {"y = x return y", FastKind::None},
        {"return g(x)", FastKind::None},
        {"return x[0]", FastKind::None},
        {"return x and x", FastKind::None},
        {"if x < 0 then error('m') end return x", FastKind::GuardedExpression},
        {"if x < 0 then error('m') else end return x", FastKind::GuardedExpression},
        {"if x < 0 then error('m') else 1 end return x", FastKind::None},
        {"if x < 0 then error('m') elsif x end return x", FastKind::None},
        {"if x < 0 then error(5) end return x", FastKind::None},
        {"if x < 0 then puts('m') end return x", FastKind::None},
        {"while x < 0 error('m') end return x", FastKind::None},
    };
    for (const auto& [body, kind] : cases) {
        // Function 0 is the main program, so f is function 1. The image has no field for the fast
        // kind, so it is worked out while reading.
        EXPECT_EQ(compiled(("def f(x) "s + body + " end").c_str()).functions[1].fastKind, kind) << body;
    }
    // The main program stays None even for a body that would be fast in a function.
    EXPECT_EQ(compiled("return 1").functions[kMainFunction].fastKind, FastKind::None);
}

// The constants of a hand-made image.
enum : int32_t { kSeven, kFalse, kName, kMissing };

// Operands default to 0, so a bare LoadConst loads constant 0, the number 7, and a bare Call
// passes no arguments.
struct Op {
    OpCode op;
    int32_t a = 0;
    int32_t b = 0;
};

// Each instruction's line is its position, counted from 1.
std::string runHandMade(const std::vector<std::vector<Op>>& functions) {
    Program program;
    program.name = "t";
    // The order must match the enum above; index 3 is past the end on purpose.
    program.constants = {7, false, "f"};
    for (const std::vector<Op>& ops : functions) {
        kv::vector<Instruction>& instructions = program.functions.emplace_back().instructions;
        for (const auto& [op, a, b] : ops) {
            instructions.push_back({op, a, b, static_cast<uint32_t>(instructions.size() + 1)});
        }
    }
    // Passing through the serializer shows that the reader lets bad operands in and that the
    // errors come from running.
    return shown(RubyVM().runBytecode(serializeProgram(program)));
}

TEST(HandMadeImage, FailsAtABadOperandOnlyWhenItIsReached) {
    // The cases also fix the order of checks: StoreName on an empty stack complains about the
    // value before it looks at the name. INT32_MAX arguments test the count plus the callable,
    // which does not fit in 32 bits. A load followed by a jump to 0 adds one value a round until
    // the stack limit. The case giving 7 has a target of 99 that is never taken, and a jump to 6,
    // the end of its six instructions, which is allowed.
    const std::pair<std::vector<Op>, const char*> cases[] = {
        {{{LoadConst, kMissing}}, "! t:1: constant index is out of range"},
        {{{LoadName, -1}}, "! t:1: constant index is out of range"},
        {{{LoadName, kSeven}}, "! t:1: constant is not a string"},
        {{{StoreName, kSeven}}, "! t:1: assignment requires a value"},
        {{{LoadConst}, {StoreName, kSeven}}, "! t:2: constant is not a string"},
        {{{DefineFunction, kFalse}}, "! t:1: constant is not a string"},
        {{{DefineFunction, kName, 9}, {LoadName, kName}, {Call}}, "! t:3: function index is out of range"},
        {{{Pop}}, "! t:1: stack underflow"},
        {{{LoadConst}, {Add}}, "! t:2: stack underflow"},
        {{{JumpIfFalse, 0}}, "! t:1: stack underflow"},
        {{{Jump, 2}}, "! t:1: jump target is out of range"},
        {{{LoadConst, kFalse}, {JumpIfFalse, -1}}, "! t:2: conditional jump target is out of range"},
        {{{Call, -1}}, "! t:1: argument count is invalid"},
        {{{LoadConst}, {Call, INT32_MAX}}, "! t:2: call stack is incomplete"},
        {{{MakeArray, -1}}, "! t:1: array element count is invalid"},
        {{{LoadConst}, {MakeArray, INT32_MAX}}, "! t:2: array literal is missing values"},
        {{{LoadConst}, {Jump, 0}}, "! t:2: call stack is too deep"},
        {{{DefineFunction, kName, kMainFunction}, {LoadName, kName}, {Call}},
         "! t:3: call stack is too deep"},
        {{{LoadConst}, {JumpIfFalse, 99}, {LoadConst}, {Pop}, {Jump, 6}, {LoadConst, kMissing}}, "7"},
        {{{LoadConst}, {Pop}, {Return}}, "nil"},
        {{{LoadConst}, {LoadConst}, {Jump, 4}, {Pop}, {OpCode{99}}, {Mul}, {Return}}, "49"},
    };
    for (const auto& [ops, expected] : cases) {
        EXPECT_EQ(runHandMade({ops}), expected);
    }
}

// Values carried across a jump move a function's stack pointer. What the callee leaves there goes when it
// returns, and the caller goes on in its own frame.
TEST(HandMadeImage, ReturnsFromAFunctionWhoseStackPointerHasMoved) {
    // Main adds 7 to what the callee returns. The first callee gives 7 * 7, so 56. The second
    // leaves "f" under its result, and 14 shows that the leftover is gone. The third has one value
    // and pops twice, and fails at its own fourth instruction.
    const std::vector<Op> main = {
        {DefineFunction, kName, 1}, {LoadName, kName}, {Call}, {LoadConst, kSeven}, {Add}, {Return}};
    EXPECT_EQ(runHandMade({main, {{LoadConst}, {LoadConst}, {Jump, 3}, {Mul}, {Return}}}), "56");
    EXPECT_EQ(runHandMade({main, {{LoadConst, kName}, {LoadConst}, {Jump, 3}, {Return}}}), "14");
    EXPECT_EQ(runHandMade({main, {{LoadConst}, {Jump, 2}, {Pop}, {Pop}, {Return}}}),
              "! t:4: stack underflow");
}

TEST(HandMadeImage, ChecksTheLeavesOfAFastFunctionOfAnyHeight) {
    const std::vector<Op> main = {{DefineFunction, kName, 1}, {LoadName, kName}, {Call}, {Return}};
    EXPECT_EQ(runHandMade({main, {{LoadConst, -1}, {Return}}}), "! t:1: constant index is out of range");
    // On the fast path a bad name has its own message, unlike the one for ordinary instructions
    // above.
    EXPECT_EQ(runHandMade({main, {{LoadName, kSeven}, {Return}}}), "! t:1: global name constant is invalid");

    // The first entry is replaced by a load, leaving 300000 negations. That is an even number, so
    // the result is 7 again, provided that the depth of the expression does not exhaust the native
    // stack.
    std::vector<Op> negations(300'001, {Neg});
    negations.front() = {LoadConst};
    negations.push_back({Return});
    EXPECT_EQ(runHandMade({main, negations}), "7");
}

} // namespace
} // namespace korvel::ruby
