#include "tests/korvelscript/script_test.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

using Embedding = ScriptTest;

TEST_F(Embedding, ValuesAndFunctionsCrossInBothDirections) {
    const Variable shared = Variable::makeArray();
    script.pushVariable("shared", shared);
    script.pushFunction("apply", [this](const kv::vector<Variable>& args) {
        return script.invokeCallable(args[0], {args[1]});
    });
    script.runScript("function twice(n); return n * 2; end; result = apply(twice, 21); push(shared, 'seen')");

    EXPECT_EQ(script.pullVariable("result").asInt(), 42);
    EXPECT_EQ(textOf(shared.toString()), "[seen]");
    EXPECT_EQ(script.invokeCallable(script.pullVariable("twice"), {Variable::makeFloat(1.25F)}).asFloat(),
              2.5F);
    EXPECT_EQ(errorOf([&] { script.pullVariable("absent"); }), "Variable not found: absent");
}

TEST_F(Embedding, ANativeAssignsTheVariablesOfItsCaller) {
    script.pushFunction("assign", [this](const kv::vector<Variable>& args) {
        script.assignVariable("made", args[1], ScopeTarget::Native);
        return Variable::makeBool(script.assignExistingVariable(args[0].asString(), args[1]));
    });
    script.runScript("x = 1; function f(x); print(assign('x', 2), assign('y', 3), x, y, made); end; f(0)");
    script.runScript("print(x, made)");
    EXPECT_THAT(host.output, ElementsAre("true false 2 not 3", "1 not"));
}

TEST_F(Embedding, AnErrorOfANativeIsAnErrorOfTheScript) {
    script.pushFunction("refuse",
                        [](const kv::vector<Variable>&) -> Variable { throw kv::runtime_error("no"); });
    script.runScript("ok, message = pcall(refuse); print(ok, message)");
    EXPECT_THAT(host.output, ElementsAre("false no"));
    EXPECT_THAT(errorOf([&] { script.runScript("\nrefuse()"); }),
                StartsWith("KorvelScript error: no\n  at line 2"));
}

TEST_F(Embedding, AForeignExceptionPassesThroughPcallAndLeavesNothingBehind) {
    script.pushFunction("leave", [](const kv::vector<Variable>&) -> Variable { throw 7; });
    EXPECT_THROW(script.runScript("function f(p); local v = 1; leave(); end; for i = 1, 2; pcall(f, 1); end"),
                 int);
    script.runScript("print(p, v, i)");
    EXPECT_THAT(host.output, ElementsAre("not not not"));
    EXPECT_THAT(errorOf([&] { script.runScript("error('unprotected')"); }), HasSubstr("unprotected"));
}

TEST_F(Embedding, EndlessRecursionThroughANativeIsAnError) {
    script.pushFunction("again", [this](const kv::vector<Variable>&) {
        script.runScript("again()");
        return Variable();
    });
    script.runScript("ok = pcall(again); print(ok)");
    EXPECT_THAT(host.output, ElementsAre("false"));
}

TEST_F(Embedding, AProgramOutlivesItsCompilerAndAFunctionItsProgram) {
    {
        const BytecodeProgram program = [] {
            KorvelScript other;
            const BytecodeProgram compiled =
                other.compileToBytecode("function f(); return n + 1; end; n = n or 1; f()");
            EXPECT_EQ(other.runBytecode(compiled).asInt(), 2);
            return compiled;
        }();
        script.runScript("padding = 0; n = 10");
        EXPECT_EQ(script.runBytecode(program).asInt(), 11);
    }
    script.runScript("n = 20; print(f())");
    EXPECT_THAT(host.output, ElementsAre("21"));
}

TEST_F(Embedding, AProgramCompiledUnderAPathBelongsToThatScript) {
    host.files["scripts/near.ks"] = "return 'near'";
    script.runBytecode(
        script.compileToBytecode("function f()\nprint(runFile('near.ks'))\nf(1 2)\nend", "scripts\\a.ks"));
    EXPECT_THAT(errorOf([&] { script.runScript("f()"); }), HasSubstr("at scripts\\a.ks:3,"));
    EXPECT_THAT(host.output, ElementsAre("near"));

    EXPECT_EQ(errorOf([&] { script.compileToBytecode("if x", "scripts/b.ks"); }),
              "Missing 'end' for if block");
    EXPECT_EQ(errorOf([&] { script.runScriptFilePath("near.ks"); }), "Failed to open script file: near.ks");
    EXPECT_EQ(textOf(script.runScriptFilePath("scripts/near.ks").asString()), "near");
}

TEST_F(Embedding, ReadsAScriptWithoutRunningIt) {
    host.files["a.ks"] = "print(1)\r\n";
    const auto read = [&](const Variable& path) {
        return textOf(script.readScriptFile({&path, 1}).asString());
    };
    EXPECT_EQ(read(Variable::makeString("a.ks")), "print(1)\r\n");
    EXPECT_EQ(errorOf([&] { read(Variable::makeString("b.ks")); }), "Failed to open script file: b.ks");
    EXPECT_EQ(errorOf([&] { read(Variable()); }), "Expected a script path string");
    EXPECT_THAT(host.output, ElementsAre());
}

TEST_F(Embedding, RunsLinesWithoutCompilingThem) {
    size_t index = 0;
    BlockSignal signal = BlockSignal::None;
    const Variable result =
        script.executeBlock({"n = 0", "for i = 1, 4", "n += i", "end", "return n"}, index, signal);
    EXPECT_EQ(result.asInt(), 10);
    EXPECT_EQ(signal, BlockSignal::Return);
    EXPECT_EQ(index, 4U);

    const std::pair<const char*, const char*> unclosed[] = {
        {"if true", "Missing 'end' for if block"},
        {"while true", "Missing 'end' for block"},
        {"function f()", "Missing 'end' for block"},
        {"repeat", "Missing 'until' for repeat block"},
    };
    for (const auto& example : unclosed) {
        index = 0;
        EXPECT_THAT(errorOf([&] { script.executeBlock({example.first}, index, signal); }),
                    HasSubstr(example.second));
    }
}

TEST_F(Embedding, AnErrorOfATurnIsReportedToWhoeverAskedForTheTurn) {
    script.runScript("decay function d()\nx = 1\ny = x / 0\nprint('never')\nend\nd()");
    EXPECT_THAT(
        errorOf([&] { script.serviceScheduledCoroutineTurn(); }),
        StartsWith("KorvelScript error: Division by zero\n  at line 3, near token 'script'\n  y = x / 0\n"));
    script.serviceScheduledCoroutineTurn();
    EXPECT_THAT(host.output, ElementsAre());

    script.runScript("decay function d(); x = 1; for; end; end; d()");
    EXPECT_THAT(errorOf([&] { script.serviceScheduledCoroutineTurn(); }),
                StartsWith("KorvelScript error: generic for loop requires at least one loop variable\n"));
}

TEST_F(Embedding, AReportQuotesNothingFromAProgramThatIsGone) {
    const auto report = [&] { return errorOf([&] { script.throwError("m", script.currentTokenText()); }); };
    script.runScript("function f(); end\nx = [1] and 22");
    EXPECT_THAT(report(), HasSubstr("at line 2, near token '22'\n  x = [1] and 22\n"));
    script.pushVariable("f", Variable());
    EXPECT_THAT(report(), HasSubstr("at line 2\n  \n  ^\n"));
}

TEST_F(Embedding, AFunctionMayBeReleasedAfterItsInterpreter) {
    Variable function;
    {
        KorvelScript other;
        other.runScript("function f(a); return a + 'text'; end; f([1])");
        function = other.pullVariable("f");
    }
    EXPECT_EQ(textOf(function.toString()), "[function]");
}

} // namespace
