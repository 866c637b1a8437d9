// The records that a text is compiled into, where running it would not show them.
#include "korvelscript/library/builtin_id.h"
#include "tests/korvelscript/script_test.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using Kind = FastExprNodeKind;

class FrontEnd : public ScriptTest {
protected:
    ParsedScriptLine prepare(const char* statement) { return script.parseLines(statement)[0]; }
    FastExpression compile(const std::string& expression) {
        return script.parseLines(scriptText("if " + expression))[0].condition;
    }
};

template <typename T>
std::vector<T> all(const kv::vector<T>& elements) {
    return {elements.begin(), elements.end()};
}

TEST_F(FrontEnd, CutsAStatementIntoTokens) {
    const std::pair<const char*, Texts> cases[] = {
        {"x = 1 @@ note", {"x", "=", "1"}},
        {"a@b@@c", {"a@b"}},
        {"a.b[1]...", {"a.b", "[", "1", "]", "..."}},
        {"x+=-1", {"x", "+=", "-", "1"}},
        {"a===b=>c\\=d", {"a", "==", "=", "b", "=", ">", "c", "\\=", "d"}},
        {"a & b&&c|d||e~f~=g", {"a", "&", "b", "&&", "c|d", "||", "e~f", "~=", "g"}},
        {"abc\"d@@'\"'\\''\v\xE9?", {"abc", "\"d@@'\"", "'\\''", "\xE9?"}},
    };
    for (const auto& [statement, expected] : cases) {
        Texts tokens;
        for (const kv::string& token : script.tokenise(statement)) {
            tokens.push_back(textOf(token));
        }
        EXPECT_EQ(tokens, expected);
    }
    EXPECT_THAT(
        errorOf([&] { script.tokenise("x 'a\\"); }),
        testing::HasSubstr("Unterminated string literal\n  at line 1, near token ''a\\'\n  x 'a\\\n"));
}

TEST_F(FrontEnd, ReadsANumberWholeOrNotAtAll) {
    int whole = 0;
    EXPECT_TRUE(parseIntStrict("+007", whole));
    float real = 0;
    EXPECT_TRUE(parseFloatStrict(" 2.5E-1", real));
    for (const kv::string& text : {kv::string(), kv::string("1e"), kv::string("7 "), kv::string("1e39"),
                                   kv::string("inf"), kv::string("0x1"), kv::string("1\0", 2)}) {
        EXPECT_FALSE(parseIntStrict(text, whole) || parseFloatStrict(text, real)) << text.c_str();
    }
    EXPECT_FALSE(parseIntStrict("2147483648", whole));
    EXPECT_EQ(whole, 7);
    EXPECT_EQ(real, 0.25F);
    EXPECT_TRUE(parseFloatStrict("1e-60", real));
    EXPECT_EQ(real, 0);
}

TEST_F(FrontEnd, SplitsATextIntoNumberedStatements) {
    const std::pair<const char*, Texts> cases[] = {
        {"", {}},
        {";;\n \t", {}},
        {"a = 1; b = 2;\n", {"0:a = 1", "0:b = 2"}},
        {"f(1,\n\n   2) @@ a;b\nt = {a; b}", {"0:f(1, 2)", "3:t = {a; b}"}},
        {"x\n\n  @@ note\n@@ note\ny", {"0:x", "1:", "3:", "4:y"}},
        {"s = 'a\\';b  \n  c'; )]; z", {"0:s = 'a\\';b c'", "1:)]", "1:z"}},
        {"x\r\n\r\n([)\ny", {"0:x\r", "1:\r", "2:([) y"}},
    };
    for (const auto& [source, expected] : cases) {
        Texts statements;
        for (const ParsedScriptLine& line : script.parseLines(source)) {
            statements.push_back(std::to_string(line.sourceLine) + ":" + textOf(line.text));
        }
        EXPECT_EQ(statements, expected);
    }
}

TEST_F(FrontEnd, RecognisesAssignmentsAndTheirCalls) {
    for (const char* statement : {"x =", "x = 1,", "x = 1,,2", "t[] = 1", "t[1 = 2", "native a", "a.b = 1"}) {
        EXPECT_FALSE(prepare(statement).isAssignment) << statement;
    }
    const ParsedScriptLine nested = prepare("t[i][j] += 1");
    EXPECT_THAT(all(nested.targets[0].indexRanges), ElementsAre(FieldsAre(2, 3), FieldsAre(5, 6)));
    EXPECT_EQ(nested.operatorIndex, 7U);
    EXPECT_EQ(prepare("local a, b").operatorIndex, 4U);

    EXPECT_EQ(prepare("x = f(g(1, 2), 3,)").fastCall.args.size(), 2U);
    EXPECT_TRUE(prepare("x = f()").fastCall.valid);
    for (const char* statement :
         {"x = f(,1)", "x = f([])", "x = f(1)(2)", "x = f(1) + g(2)", "a, b = f(1)"}) {
        EXPECT_FALSE(prepare(statement).fastCall.valid) << statement;
    }
    EXPECT_EQ(prepare("for k, v in ipairs(t[f(1)])").iteratorBuiltinId, BuiltinId::Ipairs);
    EXPECT_EQ(prepare("for k, v in pairs(f(t))").iteratorBuiltinId, BuiltinId::None);
}

TEST_F(FrontEnd, LinksBlocksAfreshWhenLinesArePreparedAgain) {
    kv::vector<ParsedScriptLine> lines =
        script.parseLines("x; if a; repeat; else; end; elseif b; until c; else; end; end; for");
    lines.erase(lines.begin());
    script.prepareParsedLines(lines);
    std::vector<std::pair<int, int>> links;
    for (const ParsedScriptLine& line : lines) {
        links.emplace_back(line.nextBranchLine, line.endLine);
    }
    const std::pair none(-1, -1);
    EXPECT_THAT(links, ElementsAre(std::pair(4, 7), std::pair(-1, 3), none, none, std::pair(6, 7), none,
                                   std::pair(-1, 7), none, none, none));
}

TEST_F(FrontEnd, CompilesExpressionsIntoNodes) {
    const FastExpression expression = compile("+f(7 / 2 \\ 2, g('s'))[1] - -.5");
    std::vector<std::pair<Kind, bool>> nodes;
    for (const FastExprNode& node : expression.nodes) {
        nodes.emplace_back(node.kind, node.involvesFloat);
    }
    const decltype(nodes) expected = {
        {Kind::Identifier, false}, {Kind::Int, false},    {Kind::Int, false},        {Kind::Div, true},
        {Kind::Int, false},        {Kind::IntDiv, false}, {Kind::Identifier, false}, {Kind::String, false},
        {Kind::Call, false},       {Kind::Call, false},   {Kind::Int, false},        {Kind::Index, false},
        {Kind::Float, true},       {Kind::Negate, true},  {Kind::Sub, true},
    };
    EXPECT_EQ(nodes, expected);
    EXPECT_THAT(all(expression.callArgs), ElementsAre(7, 5, 8));
    EXPECT_FALSE(expression.holdsLiteral);
    for (const char* text : {"", "(a", "a)", "a b", "f(a,)", "[]", "{}", "t.x", "1e5", "...", "a = b"}) {
        EXPECT_FALSE(compile(text).valid) << text;
    }
}

// Only by the grammar of the token-level evaluator, which then a literal is evaluated by.
TEST_F(FrontEnd, CompilesLiteralsAsTheirTokensAreRead) {
    const FastExpression expression = compile("[(a), {k: 1, [b]: 2, c}, f()]");
    std::vector<Kind> nodes;
    for (const FastExprNode& node : expression.nodes) {
        nodes.push_back(node.kind);
    }
    EXPECT_THAT(nodes, ElementsAre(Kind::Identifier, Kind::Group, Kind::Int, Kind::NamedEntry,
                                   Kind::Identifier, Kind::Int, Kind::ComputedEntry, Kind::Identifier,
                                   Kind::TableLiteral, Kind::Identifier, Kind::Call, Kind::ArrayLiteral));
    EXPECT_THAT(all(expression.callArgs), ElementsAre(3, 6, 7, 1, 8, 10));
    EXPECT_TRUE(expression.holdsLiteral);
    EXPECT_EQ(expression.nodes[3].token, 7); // the key, counted from `if`
    for (const char* text : {"[1,]", "{a = 1,}", "[not 1, -(2)]", "{'s': [[]], 2: {}}", "#[1] > 0"}) {
        EXPECT_TRUE(compile(text).valid) << text;
    }
    for (const char* text : {"[5(1)]", "[true[1]]", "[not]", "[1,,2]", "[1 2]", "{a b}", "{-1: 2}", "{[1] 2}",
                             "{[1]}", "[...]", "[1", "{a: 1"}) {
        EXPECT_FALSE(compile(text).valid) << text;
    }
}

TEST_F(FrontEnd, RefusesNodesThatItWouldNotHaveMade) {
    const auto failureWith = [&](auto spoil) {
        BytecodeProgram program = script.compileToBytecode("len('abc')");
        spoil(program.lines[0].statementExpression.nodes.back());
        return errorOf([&] { script.runBytecode(program); });
    };
    EXPECT_EQ(failureWith([](FastExprNode& call) { call.kind = {}; }), "Invalid fast expression node");
    // Only an expression that holds a literal is stepped through, with nodes of its own.
    EXPECT_EQ(failureWith([](FastExprNode& call) { call.kind = Kind::ArrayLiteral; }),
              "Invalid fast expression node");
    EXPECT_EQ(failureWith([](FastExprNode& call) { call.intValue = 2; }), "Invalid fast call argument range");
}

TEST_F(FrontEnd, NumbersAChunkBeforeItsBodiesAndPlacesItAfterThem) {
    const BytecodeProgram program =
        script.compileToBytecode("x = 1; while c; local y = x; end; t[1] = 2; end");
    EXPECT_THAT(all(program.instructions),
                ElementsAre(FieldsAre(BytecodeOp::FastAssign, 2, 0), FieldsAre(BytecodeOp::FastAssign, 0, 0),
                            FieldsAre(BytecodeOp::While, 0, 0), FieldsAre(BytecodeOp::Line, 4, 0)));
    EXPECT_THAT(all(program.chunks), ElementsAre(FieldsAre(1, 3, false), FieldsAre(0, 1, true)));
    EXPECT_THAT(all(program.whileLoops), ElementsAre(FieldsAre(1, 1)));
    EXPECT_THAT(all(script.compileToBytecode("").chunks), ElementsAre(FieldsAre(0, 0, false)));
}

} // namespace
