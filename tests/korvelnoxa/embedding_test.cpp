/*
 * Checks what a host program can rely on when it embeds RubyVM: value conversion, shared globals
 * and containers, natives, functions moved between interpreters, files and allocations. Scripts
 * run through run(), which gives the result as text with "! " before an error, and global()
 * fetches a variable for the host to inspect or change. Values refer to the same containers and
 * function handles as the script does, so a change on either side is seen on the other. The file
 * and allocation tests put a TestHost in place before creating the interpreter.
 */
#include "korvelnoxa/library/arguments.h"
#include "korvelnoxa/runtime/interpreter.h"
#include "tests/korvelnoxa/support.h"
#include "tests/support/test_host.h"

#include <gmock/gmock.h>

namespace korvel::ruby {
namespace {

std::string run(RubyVM& vm, const char* source) {
    return shown(runRubyScriptString(vm, source, "t"));
}

RubyValue global(const RubyVM& vm, const char* name) {
    RubyValue value;
    // A missing global is recorded as a failure, but the test goes on with nil.
    EXPECT_TRUE(vm.getGlobal(name, value)) << name;
    return value;
}

TEST(Value, ConvertsNumbersAndRefusesOtherKinds) {
    EXPECT_EQ(RubyValue(-2.9).asInteger(), -2);
    EXPECT_EQ(RubyValue(1e300).asInteger(), INT64_MIN);
    EXPECT_EQ(RubyValue(true).asInteger(), 1);
    // A null pointer makes an empty string, not nil.
    EXPECT_EQ(RubyValue(static_cast<const char*>(nullptr)).asString(), "");
    // Text is not parsed as a number. Likewise 1 is not accepted as a boolean below, although true
    // converts to 1.
    EXPECT_EQ(thrownBy([] { RubyValue("3").asInteger(); }), "value is not numeric");
    EXPECT_EQ(thrownBy([] { RubyValue().asFloat(); }), "value is not numeric");
    EXPECT_EQ(thrownBy([] { RubyValue(1).asBoolean(); }), "value is not boolean");
    EXPECT_EQ(thrownBy([] { RubyValue::makeMap().asArray(); }), "value is not an array");
    EXPECT_EQ(thrownBy([] { RubyValue::makeArray().asMap(); }), "value is not a map");
}

TEST(Embedding, SharesGlobalsAndContainersWithScripts) {
    RubyVM vm;
    RubyValue list = RubyValue::Array{1, 2.5, "x"};
    vm.setGlobal("list", list);
    vm.setGlobal("nothing", nullptr);
    // The list already holds three elements, so adding the nil makes four. The if that is not
    // taken leaves the 4 from the assignment as the script's result.
    EXPECT_EQ(run(vm, "table_insert(list, nothing) size = len(list) if false then never = 1 end"), "4");
    EXPECT_EQ(RubyVM::valueToString(list), "[1, 2.500000, x, nil]");
    EXPECT_EQ(global(vm, "size").asInteger(), 4);
    // A global set to nil counts as set. One that a script mentions but does not assign, such as
    // never, does not.
    EXPECT_TRUE(global(vm, "nothing").isNil());

    RubyValue untouched = 7;
    EXPECT_FALSE(vm.getGlobal("never", untouched));
    EXPECT_FALSE(vm.getGlobal("unheard", untouched));
    EXPECT_EQ(untouched.asInteger(), 7);
}

TEST(Embedding, PassesANativesErrorThroughBare) {
    RubyVM vm;
    // The index passed to requireArgument counts from 0 and the message from 1, so index 1 is
    // reported as argument 2. No line or chunk name is added.
    bindCppFunctionToRubyVM(
        vm, "second", [](RubyVM&, const Arguments& args) { return requireArgument("second", args, 1); });
    EXPECT_EQ(run(vm, "second(1, [2])"), "[2]");
    EXPECT_EQ(run(vm, "second(1)"), "! second is missing argument 2");
    EXPECT_EQ(run(vm, "pcall(second)"), "[false, second is missing argument 2]");
}

TEST(Embedding, KeepsThreeNamesForTheMachine) {
    RubyVM vm;
    // Binding the three lower-case names raises no error but has no effect on calls: error still
    // raises its argument, pcall still returns its pair and table_set still returns 2. Names are
    // case-sensitive, so Error can be bound.
    for (const char* name : {"error", "Error", "pcall", "table_set"}) {
        vm.bindFunction(name, [](RubyVM&, const Arguments&) { return RubyValue("mine"); });
    }
    EXPECT_EQ(run(vm, "[Error(), pcall(error, 1), table_set([], 0, 2)]"), "[mine, [false, 1], 2]");
}

// A library builtin's handle belongs to the embedder as much as to the machine: a callable put in it runs,
// by whichever road the call comes.
TEST(Embedding, RunsTheCallablePutInALibraryBuiltinsHandle) {
    RubyVM vm;
    for (const char* name : {"string_upper", "len", "table_insert", "math_abs"}) {
        // The value from global() is a temporary, but its handle is the one in the machine, so the
        // callable stays in place. The name is captured by value because the loop variable is gone
        // when the callable runs.
        global(vm, name).value.get<RubyValue::FunctionPtr>()->nativeFunction = [name](RubyVM&,
                                                                                      const Arguments& args) {
            return RubyValue(kv::concat({name, " ", kv::to_string(args.size())}));
        };
    }
    // Calls the builtins by name, through another variable and through pcall. The count printed
    // after each name shows that the arguments arrive the same way by each of them.
    EXPECT_EQ(run(vm, "f = math_abs\n[string_upper(\"a\"), len([1]), table_insert([], 2), f(-1), "
                      "pcall(string_upper, 1, 2)]"),
              "[string_upper 1, len 1, table_insert 2, math_abs 1, [true, string_upper 2]]");
}

TEST(Embedding, LetsANativeRebindItselfAddGlobalsAndRunScripts) {
    RubyVM vm;
    vm.bindFunction("once", [kept = kv::string("kept")](RubyVM& self, const Arguments& args) {
        // Overwrites the global that holds the running callable. Its captured text is still used
        // at the end, so the callable must stay alive until the call returns.
        self.setGlobal("once", 0);
        // Adding 500 globals while the outer script is assigning to y can move the storage of the
        // globals, and the outer run must still write to the right variable.
        for (int index = 0; index < 500; ++index) {
            self.setGlobal("g" + kv::to_string(index), index);
        }
        // The recursion to a depth of 300 uses the same machine's stack while this call is under
        // way, and args[0] is read after it.
        self.runScriptString("def f(n) if n > 0 then f(n - 1) end end f(300) pcall(to_s, 1)");
        return RubyValue(kept + args[0].asString());
    });
    EXPECT_EQ(run(vm, "x = 1 y = 0 y = once('!'); [x, y, g499, once]"), "[1, kept!, 499, 0]");
}

TEST(Embedding, HandsNativesTheInterpreterThatItWasMovedTo) {
    RubyVM first;
    RubyVM* seen = nullptr;
    first.bindFunction("note",
                       [&seen](RubyVM& vm, const Arguments&) { return RubyValue((seen = &vm) != nullptr); });
    RubyVM second(std::move(first));
    run(second, "note()");
    // The native must be handed the present owner, not the address that was current when it was
    // bound.
    EXPECT_EQ(seen, &second);
    first = std::move(second);
    run(first, "note()");
    EXPECT_EQ(seen, &first);
}

TEST(Embedding, RunsAnotherInterpretersFunctionOnItsOwnGlobals) {
    RubyVM other;
    {
        RubyVM home;
        // tree is a single returned expression and steps a plain statement, so the fast and the
        // ordinary way of running are both covered. Calling them at home first would expose a
        // variable's value or place remembered from there.
        EXPECT_EQ(
            run(home, "a = 1 b = 2 x = 'home' def tree() return x end def steps() x end [tree(), steps()]"),
            "[home, home]");
        other.setGlobal("tree", global(home, "tree"));
        other.setGlobal("steps", global(home, "steps"));
    }
    // home is destroyed by now, and its functions still run, but they look x up in the calling
    // interpreter, where it is not yet set.
    EXPECT_EQ(run(other, "steps()"), "! t:1: undefined variable or function 'x'");
    EXPECT_EQ(run(other, "x = 'away'; [tree(), steps(), pcall(tree)]"), "[away, away, [true, away]]");
}

TEST(Embedding, RefusesBrokenFunctionHandles) {
    RubyVM vm;
    // A null handle can be stored; the error comes with the call. Through pcall it is returned as
    // a value with another prefix and no position.
    vm.setGlobal("empty", makeFunctionValue(nullptr));
    vm.setGlobal("orphan", makeFunctionValue(makeScriptFunction("orphan", 0, nullptr)));
    EXPECT_EQ(run(vm, "empty()"), "! t:1: function handle is empty");
    EXPECT_EQ(run(vm, "pcall(empty)"), "[false, pcall function handle is empty]");
    EXPECT_EQ(run(vm, "\norphan()"), "! t:2: script function program is missing");

    RubyVM::Impl interpreter;
    const auto program = kv::make_shared<Program>();
    EXPECT_EQ(thrownBy([&] { interpreter.executeFunction(nullptr, 0, nullptr, 0); }),
              "script function program is missing");
    EXPECT_EQ(thrownBy([&] { interpreter.executeFunction(program, 0, nullptr, 0); }),
              "<string>:0: function index is out of range");
    EXPECT_EQ(thrownBy([&] { interpreter.evaluateFastNode(program, {}, 0, nullptr, 0); }),
              "<string>:0: fast callable node is out of range");
}

TEST(Embedding, RunsScriptAndBytecodeFiles) {
    TestHost host;
    RubyVM vm;
    host.files["a.rb"] = "6 * 7";
    host.files["empty.knbc"] = "";
    // The null error pointer is allowed. The source compiles although x is not set, since names
    // are looked up when the code runs.
    ASSERT_TRUE(vm.writeBytecodeFile("\n1 / x", "a.knbc", "origin", nullptr));
    EXPECT_EQ(shown(runRubyScriptFile(vm, "a.rb")), "42");
    // The error names the chunk stored in the image, not the path of the file.
    EXPECT_EQ(shown(runRubyBytecodeFile(vm, "a.knbc")), "! origin:2: undefined variable or function 'x'");
    // Leaves x = 4 in the interpreter, so the same file now gives 1 / 4, that is 0.250000.
    EXPECT_EQ(shown(runRubyBytecode(vm, vm.compileScript("x = 4", "t"))), "4");
    EXPECT_EQ(shown(runRubyScriptFromBytecodeFile(vm, "a.knbc")), "0.250000");
    // An empty file opens and is refused for its size, which is a different error from a file that
    // does not exist.
    EXPECT_EQ(shown(vm.runBytecodeFile("empty.knbc")), "! bytecode file is too small");
    EXPECT_EQ(shown(vm.runBytecodeFile("b.knbc")), "! unable to open bytecode file: b.knbc");
    EXPECT_EQ(shown(vm.runScriptFile("b.rb")), "! unable to open script file: b.rb");
}

TEST(Embedding, SaysWhyABytecodeFileWasNotWritten) {
    TestHost host;
    RubyVM vm;
    kv::string error;
    EXPECT_FALSE(vm.writeBytecodeFile("1 +", "a.knbc", "t", &error));
    // The source is three characters long, so column 4 is the place just after its end.
    EXPECT_EQ(error, "t:1:4: expected expression");
    const kv::string longPath(300, 'a');
    EXPECT_FALSE(vm.writeBytecodeFile("1", longPath, "t", &error));
    EXPECT_EQ(error, "unable to open bytecode output file: " + longPath);
    host.refuseWrites = true;
    EXPECT_FALSE(vm.writeBytecodeFile("1", "a.knbc", "t", &error));
    EXPECT_EQ(error, "unable to write bytecode output file: a.knbc");
    // Neither the failed compilation nor the refused write leaves a file behind.
    EXPECT_THAT(host.files, testing::IsEmpty());
}

TEST(Embedding, AllocatesNothingForACall) {
    TestHost host;
    RubyVM vm;
    // Each round calls an ordinary script function, a builtin and a function with a single
    // returned expression. The result is one more than the argument, so n rounds take i from 0 to
    // n.
    run(vm, "def tree(x) return x + 1 end def steps(x) y = math_abs(x) return tree(y) end");
    const auto allocationsFor = [&](int calls) {
        vm.setGlobal("n", calls);
        const size_t before = host.allocationCount;
        EXPECT_EQ(run(vm, "i = 0 while i < n i = steps(i) end i == n"), "true");
        return host.allocationCount - before;
    };
    // The first run may allocate things that are kept afterwards, so it is made once outside the
    // comparison.
    allocationsFor(1);
    EXPECT_EQ(allocationsFor(1000), allocationsFor(1));
}

} // namespace
} // namespace korvel::ruby
