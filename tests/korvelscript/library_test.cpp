// What only an embedder can reach of the values and the library.

#include "tests/korvelscript/script_test.h"

extern "C" int korvelscript_entry();

namespace {

using Library = ScriptTest;
using testing::ElementsAre;

Variable text(const char* bytes) {
    return Variable::makeString(bytes);
}

// Bytecode files store these numbers.
TEST_F(Library, BuiltinsCarryTheirNumbers) {
    const Texts numbered = {"assert",
                            "getTimeMs",
                            "toString",
                            "toNumber",
                            "error",
                            "pcall",
                            "load",
                            "pairs",
                            "ipairs",
                            "next",
                            "select",
                            "collectGarbage",
                            "len",
                            "string['len']",
                            "string['upper']",
                            "string['sub']",
                            "string['find']",
                            "string['match']",
                            "string['gmatch']",
                            "string['byte']",
                            "string['format']",
                            "string['gsub']",
                            "table['insert']",
                            "table['remove']",
                            "table['concat']",
                            "table['sort']",
                            "math['floor']",
                            "math['ceil']",
                            "math['abs']",
                            "math['min']",
                            "math['max']",
                            "math['sin']",
                            "math['cos']",
                            "math['rad']",
                            "math['log']",
                            "math['sqrt']",
                            "utf8['len']"};
    const auto numberOf = [&](const std::string& expression) {
        script.runScript(scriptText("f = " + expression));
        return static_cast<size_t>(script.pullVariable("f").callablePtr()->builtinId);
    };
    for (size_t number = 1; const std::string& expression : numbered) {
        EXPECT_EQ(numberOf(expression), number++) << expression;
    }
    for (const char* expression : {"tostring", "gsub", "loadstring", "string['lower']", "math['random']"}) {
        EXPECT_EQ(numberOf(expression), 0U) << expression;
    }
    EXPECT_TRUE(script.dispatchBuiltinFast(BuiltinId::None, nullptr, 0).isNil());
    EXPECT_TRUE(script.dispatchBuiltinFast(BuiltinId{38}, nullptr, 0).isNil());
}

TEST_F(Library, TheScalarEntryCallsOnlyWhatGivesAScalar) {
    const Variable one[] = {text("abc"), Variable::makeInt(2), Variable::makeInt(-2)};
    const Variable two[] = {text("abc"), Variable::makeInt(2), Variable::makeInt(9)};
    FastScalarValue out;
    ASSERT_TRUE(script.tryEvaluateNativeBuiltinScalar(BuiltinId::StringByte, one, 3, out));
    EXPECT_EQ(out.intValue(), 'b');
    EXPECT_FALSE(script.tryEvaluateNativeBuiltinScalar(BuiltinId::StringByte, two, 3, out));
    EXPECT_FALSE(script.tryEvaluateNativeBuiltinScalar(BuiltinId::Error, one, 1, out));
    EXPECT_FALSE(script.tryEvaluateNativeBuiltinScalar(BuiltinId{38}, one, 1, out));
}

TEST_F(Library, FunctionObjectsAndFileMethodsCheckTheirArguments) {
    const NativeFunction length =
        script.pullVariable("string").asTable()["len"].callablePtr()->nativeFunction;
    EXPECT_EQ(length({text("abc")}).asInt(), 3);
    EXPECT_EQ(errorOf([&] { length({}); }), "string['len'](s) requires exactly 1 argument");
    EXPECT_EQ(errorOf([&] { length({Variable()}); }), "string['len'](s) expects a string");
    EXPECT_EQ(errorOf([&] { script.fileReadFunction({}); }), "file['read'] requires a valid file handle");
    EXPECT_EQ(errorOf([&] { script.fileCloseFunction({}); }), "file['close'] requires a valid file handle");
}

TEST_F(Library, AWriteThatWasRefusedIsMadeGoodByTheNext) {
    host.refuseWrites = true;
    script.runScript("f = io['open']('log', 'w'); print(f['write']('a'))");
    host.refuseWrites = false;
    script.runScript("print(f['close']())");
    EXPECT_THAT(host.output, ElementsAre("false", "true"));
    EXPECT_EQ(host.files["log"], "a");
}

TEST_F(Library, ValuesThatNoScriptCanMake) {
    script.pushVariable("raw", Variable::makeRaw({'a'}));
    script.pushVariable("same", Variable::makeRaw({'a'}));
    script.pushVariable("pointer", Variable::makePointer(&script));
    script.runScript("print(raw, pointer, typeOf(raw), typeOf(pointer), raw == same, raw == pointer)");
    EXPECT_THAT(host.output,
                ElementsAre("[unconvertible type] [unconvertible type] userdata userdata true false"));
    EXPECT_EQ(textOf(KorvelScript::typeName(VarType{11})), "unknown");
    EXPECT_EQ(errorOf([] { KorvelScript::performOperation({}, "+=", {}); }), "Unsupported operation: +=");
    EXPECT_EQ(errorOf([] { KorvelScript::performOperation({}, '&', {}); }), "Unsupported operation: &");
}

TEST_F(Library, TheShellAnswersOneWhenTheUserLeaves) {
    host.input = {"print(1)"};
    EXPECT_EQ(korvelscript_entry(), 1);
    EXPECT_EQ(host.output.back(), "1");
}

} // namespace
