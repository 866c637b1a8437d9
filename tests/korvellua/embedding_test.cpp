/*
 * Checks how a host program and KorvelLua scripts exchange values, functions, errors and exits.
 * The tests usually build a LuaVM, bind functions or set globals, run a short script and compare
 * the text from run(), so one expected string covers either a value or an error. Tables are copied
 * when they cross between host and script while function handles stay shared, and several tests
 * rest on that difference. Tests that need files or allocation counts create a TestHost before the
 * interpreter.
 */
#include "korvellua/korvellua.h"
#include "tests/support/test_host.h"

#include <gmock/gmock.h>

namespace korvel::lua {
namespace {

using Arguments = const kv::vector<LuaValue>&;

// The text of the value, or of the error.
std::string run(LuaVM& vm, const char* source) {
    const LuaResult result = runLuaScriptString(vm, source, "chunk");
    // Going through c_str() turns the library's string into a std::string, and it stops at the
    // first zero byte, so text after one would not be compared.
    return (result.ok ? LuaVM::valueToString(result.value) : result.error).c_str();
}

template <typename Action>
std::string failureOf(Action action) {
    // Only kv::runtime_error becomes text; another kind of exception leaves this helper and fails
    // the test. "no failure" matches none of the expected messages, so a throw that does not
    // happen shows up as a mismatch.
    try {
        action();
    } catch (const kv::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

TEST(LuaValue, ConvertsNumbersAndRefusesOtherTypes) {
    EXPECT_EQ(LuaValue(-2.9).asInteger(), -2);
    // 1e300 lies above the int64 range, yet the result is the minimum and not the maximum. Within
    // the range the fraction is cut toward zero, which is why -2.9 gives -2 and not -3.
    EXPECT_EQ(LuaValue(1e300).asInteger(), INT64_MIN);
    EXPECT_EQ(LuaValue(true).asFloat(), 1.0);
    // The cast picks the char pointer constructor, so even a null pointer makes a string. A plain
    // nullptr makes nil instead.
    EXPECT_EQ(LuaValue(static_cast<const char*>(nullptr)).type(), LuaValue::Type::String);

    const LuaValue nil;
    EXPECT_EQ(failureOf([&] { nil.asInteger(); }), "value is not numeric");
    EXPECT_EQ(failureOf([&] { nil.asBoolean(); }), "value is not boolean");
    EXPECT_EQ(failureOf([&] { nil.asString(); }), "value is not a string");
    EXPECT_EQ(failureOf([&] { nil.asArray(); }), "value is not an array");
    EXPECT_EQ(failureOf([&] { nil.asMap(); }), "value is not a map");
    EXPECT_EQ(failureOf([&] { nil.asFunction(); }), "value is not a function");
}

TEST(LuaVM, ReportsAnExitForThatRunOnly) {
    LuaVM vm;
    const LuaResult exited = vm.runScriptString("os.exit(-1)", "chunk");
    // An exit counts as a successful run: ok stays true, and the code is given both in exitCode
    // and as the value.
    EXPECT_TRUE(exited.ok && exited.exitRequested);
    EXPECT_EQ(exited.exitCode, -1);
    EXPECT_EQ(exited.value.asInteger(), -1);
    // The same interpreter runs again here, so an exit flag kept in the interpreter, not in the
    // result, would show.
    EXPECT_FALSE(vm.runScriptString("", "chunk").exitRequested);

    // The exit ends the nested run alone. The native hands its value on as an ordinary return
    // value, and the outer run does not count as exited.
    vm.bindFunction("inner",
                    [](LuaVM& self, Arguments) { return self.runScriptString("os.exit(2)", "inner").value; });
    EXPECT_FALSE(vm.runScriptString("inner()", "chunk").exitRequested);
}

TEST(LuaVM, CopiesGlobalsInAndOut) {
    LuaVM vm;
    LuaValue map = LuaValue::makeMap();
    // Keys that read as decimal integers become integer keys, with leading zeros, a space or a
    // plus sign allowed: "007" arrives as 7 and " +2" as 2. Fractions, hexadecimal, values too
    // large for int64 and the empty key stay strings. The loop below then meets 1, 2, 7 in
    // ascending order, before the string keys in the order they were added.
    for (const char* key : {"1", "k", "007", " +2", "1.5", "0x10", "99999999999999999999", ""}) {
        map.asMap()[key] = LuaValue::Array{true, nullptr, 2.5};
    }
    vm.setGlobal("t", map);
    EXPECT_EQ(
        run(vm, "local s = '' for k in pairs(t) do s = s .. type(k):sub(1, 1) .. k .. '|' end return s"),
        "n1|n2|n7|sk|s1.5|s0x10|s99999999999999999999|s|");
    // The nil in the middle leaves a hole at index 2, so the table prints with its keys, 1 and 3,
    // and not as a plain list.
    EXPECT_EQ(run(vm, "t.k[1] = 'changed' u = t.k return t[1]"), "{1: true, 3: 2.500000}");
    // The script changed its own copy of t.k, so the host's array still starts with true.
    EXPECT_TRUE(map.asMap()["k"].asArray()[0].asBoolean());

    LuaValue out = 5;
    // A global that is not set returns false and leaves the output value as it was.
    EXPECT_FALSE(vm.getGlobal("unknown", out));
    EXPECT_EQ(out.asInteger(), 5);
    ASSERT_TRUE(vm.getGlobal("u", out));
    EXPECT_EQ(out.toString(), "{1: changed, 3: 2.500000}");
}

TEST(LuaVM, BridgesDeepData) {
    LuaVM vm;
    const LuaResult deep =
        vm.runScriptString("local t = {} for i = 1, 200000 do t = {t} end return t", "chunk");
    // 200000 wraps around one empty table make 200001 tables with two brackets each, which is
    // 400002 characters. Copying or printing with one native call per level could exhaust the
    // native stack at this depth.
    EXPECT_EQ(deep.value.toString().size(), 400002U);
    vm.setGlobal("t", deep.value);
    EXPECT_EQ(run(vm, "local n = 0 while t[1] do n, t = n + 1, t[1] end return n"), "200000");
}

// A container reached twice crosses as two copies that share nothing, in both directions.
TEST(LuaVM, CopiesAContainerOnceForEachPlaceItIsReached) {
    LuaVM vm;
    const LuaValue inner = LuaValue::Array{1};
    LuaValue holder = LuaValue::makeMap();
    holder.asMap()["k"] = inner;
    vm.setGlobal("g", LuaValue::Array{inner, holder});
    // Host values share their containers when copied, so inner sits in two places as one array. In
    // the script the two are different tables, and writing 5 to one leaves the other at 1.
    EXPECT_EQ(run(vm, "local same = g[1] == g[2].k g[1][1] = 5 return {same, g[2].k[1]}"), "[false, 1]");
    EXPECT_EQ(inner.asArray()[0].asInteger(), 1);

    LuaValue out = vm.runScriptString("local t = {1} return {t, {k = t}}", "chunk").value;
    ASSERT_STREQ(out.toString().c_str(), "[[1], {k: [1]}]");
    out.asArray()[0].asArray()[0] = 5;
    EXPECT_STREQ(out.toString().c_str(), "[[5], {k: [1]}]");

    // Copied spelled out: eight leaves from three tables, each one its own.
    vm.setGlobal("t",
                 vm.runScriptString("local t = {} for i = 1, 3 do t = {t, t} end return t", "chunk").value);
    // The script marks each leaf it meets and counts those not yet marked. If places shared a
    // table, the mark would be seen again and the count would stay below 8.
    EXPECT_EQ(run(vm, "local n = 0 "
                      "for _, a in ipairs(t) do for _, b in ipairs(a) do for _, c in ipairs(b) do "
                      "if not c.seen then c.seen, n = true, n + 1 end end end end return n"),
              "8");
}

TEST(LuaVM, RefusesAContainerThatContainsItself) {
    LuaVM vm;
    run(vm, "t = {} t.k = {{t}}");
    // The three sources meet the cycle at its start, below containers that are not part of it, and
    // from a table in its middle.
    for (const char* source : {"return t", "return {1, {k = t}}", "return t.k[1]"}) {
        EXPECT_EQ(run(vm, source), "value cannot be bridged out of KorvelLua") << source;
    }
    run(vm, "t.k = nil");

    LuaValue ring = LuaValue::makeArray();
    LuaValue link = LuaValue::makeMap();
    link.asMap()["k"] = ring;
    ring.asArray().push_back(link);
    // setGlobal throws to the host with the bare message. When a native returns the same value,
    // the script error also names the line and the function.
    EXPECT_EQ(failureOf([&] { vm.setGlobal("t", ring); }), "value cannot be bridged into KorvelLua");
    vm.bindFunction("ring", [&](LuaVM&, Arguments) { return ring; });
    EXPECT_EQ(run(vm, "\nring()"), "chunk:2: ring: value cannot be bridged into KorvelLua");
    // The array holds the map and the map holds the array, so emptying the array undoes the cycle
    // before both go out of scope.
    ring.asArray().clear();
}

TEST(LuaVM, CallsBoundFunctions) {
    LuaVM vm;
    bindCppFunctionToLuaVM(vm, "echo", [](LuaVM&, Arguments arguments) { return LuaValue(arguments); });
    vm.bindFunction("f", [](LuaVM&, Arguments) -> LuaValue { throw kv::runtime_error("bad"); });
    vm.bindFunction("math.floor", [](LuaVM&, Arguments) { return LuaValue(0); });

    // The third argument is echo itself, so it survives the trip out and back and can still be
    // called. math.floor(1.5) gives 1 and not 0, because a bound name with a dot does not reach
    // into the math table.
    EXPECT_EQ(run(vm, "return echo(1, {k = 'v'}, echo)[3](math.floor(1.5))"), "[1]");
    EXPECT_EQ(run(vm, "\n\nf()"), "chunk:3: f: bad");
    EXPECT_EQ(run(vm, "return pcall(f)"), "[false, f: bad]");
    EXPECT_EQ(run(vm, "f(pairs({}))"), "value cannot be bridged out of KorvelLua");
    EXPECT_EQ(run(vm, "g = nil\nfunction g()\nf(io.stdout) end\ng()"),
              "chunk:4: value cannot be bridged out of KorvelLua");
}

TEST(LuaVM, RefusesToCallAnEmptyFunction) {
    LuaVM vm;
    // A null handle and a handle with nothing in it must act alike: both can be stored and
    // printed, and fail only when called.
    for (const auto& handle : {LuaValue::FunctionPtr(), kv::make_shared<LuaFunctionHandle>()}) {
        vm.setGlobal("f", handle);
        EXPECT_EQ(run(vm, "return f, tostring(f)"), "[[function anonymous], function: anonymous]");
        EXPECT_EQ(run(vm, "f()"), "chunk:1: attempt to call an empty function");
    }
}

TEST(LuaVM, RunsTheCallableThatAnEmbedderPutsInALibraryFunction) {
    LuaVM vm;
    int calls = 0;
    vm.bindFunction("counted", [&](LuaVM&, Arguments arguments) {
        ++calls;
        return LuaValue(static_cast<long long>(arguments.size()));
    });
    LuaValue counted;
    LuaValue type;
    LuaValue string;
    ASSERT_TRUE(vm.getGlobal("counted", counted));
    ASSERT_TRUE(vm.getGlobal("type", type));
    ASSERT_TRUE(vm.getGlobal("string", string));

    // A global of the library, and a function in one of its tables, reached by name and as a method.
    type.asFunction()->native = counted.asFunction()->native;
    // asMap() works on a copy of the string table, but the handle in it is the one that the
    // library uses, so the change reaches scripts.
    string.asMap()[kv::string("rep")].asFunction()->native = counted.asFunction()->native;
    // A null callable disables the function; the library's own behaviour does not come back.
    string.asMap()[kv::string("sub")].asFunction()->native = nullptr;
    EXPECT_EQ(run(vm, "return type('a', 'b')"), "2");
    // s:rep(1) passes s as well, hence 2 arguments against 1. With the call to type, that makes
    // three calls.
    EXPECT_EQ(run(vm, "local s = 'abc' return string.rep(s), s:rep(1)"), "[1, 2]");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(run(vm, "\nreturn string.sub('abc', 1)"), "chunk:2: attempt to call an empty function");
    EXPECT_EQ(run(vm, "return ('abc'):sub(1, 2)"), "chunk:1: attempt to call an empty function");
}

TEST(LuaVM, HandsNativeFunctionsItsPresentOwner) {
    const LuaVM* seen = nullptr;
    LuaVM first;
    first.bindFunction("look", [&](LuaVM& vm, Arguments) {
        seen = &vm;
        return LuaValue();
    });
    LuaVM second = std::move(first);
    run(second, "look()");
    // Natives receive a reference to the interpreter that now holds the state, so the address from
    // the time of binding must not be kept across a move.
    EXPECT_EQ(seen, &second);
    first = std::move(second);
    run(first, "look()");
    EXPECT_EQ(seen, &first);
}

TEST(LuaVM, FunctionsOutliveTheirInterpreter) {
    // The temporary interpreter is destroyed at the end of this statement, while the closure and
    // its pcall live on in the value.
    const LuaValue functions =
        LuaVM().runScriptString("a, b = 1, 2 return function() c = b return c end, pcall", "gone").value;
    LuaVM vm;
    vm.setGlobal("kept", functions);
    // b was 2 in the destroyed interpreter, which would give [true, 2]. Here b is not set, so c is
    // nil and only true is shown.
    EXPECT_EQ(run(vm, "return kept[2](kept[1])"), "[true]");
}

TEST(LuaVM, AFileThatRunsItselfFails) {
    TestHost host;
    host.files["self.lua"] = "return again()";
    LuaVM vm;
    kv::string firstError;
    vm.bindFunction("again", [&](LuaVM& self, Arguments) {
        const LuaResult result = runLuaScriptFile(self, "self.lua");
        // The innermost run ends first, so the first error kept is the one from the depth limit.
        // The native returns the value and drops the error, so the runs around it go on and the
        // outermost one succeeds.
        firstError = firstError.empty() ? result.error : firstError;
        return result.value;
    });
    EXPECT_TRUE(vm.runScriptFile("self.lua").ok);
    EXPECT_EQ(firstError, "self.lua:1: stack overflow");
    EXPECT_EQ(vm.runScriptFile("none.lua").error, "unable to open script file: none.lua");
}

TEST(LuaVM, LoopsAndCallsAllocateNothing) {
    TestHost host;
    LuaVM vm;
    // Both fields of t exist before the loop, so the loop overwrites them and adds no keys.
    run(vm, "t = {n = 0, 0} function add(a, b, c, d, e, f) if a then return a + f, b end end "
            "function work(n) for i = 1, n do local x, y = add(i, 1, 2, 3, 4, 5) t.n = x t[1] = y end end");
    const auto allocationsOf = [&](const char* source) {
        const size_t before = host.allocationCount;
        run(vm, source);
        return host.allocationCount - before;
    };
    // Compiling and starting the chunk costs the same in both runs, so equal counts mean that the
    // other 4990 rounds allocated nothing.
    EXPECT_EQ(allocationsOf("work(10)"), allocationsOf("work(5000)"));
}

} // namespace
} // namespace korvel::lua
