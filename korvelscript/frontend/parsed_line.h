// One statement, prepared for running: its tokens, its kind, the lines that close its block, and every
// expression in it that compiles. Block links are indices into the vector that the line was prepared in,
// so lines copied out of a program have to be prepared again.
#pragma once

#include "korvelscript/frontend/fast_expression.h"
#include "korvelscript/frontend/token.h"
#include "runtime/support/pair.h"
#include "runtime/support/string.h"
#include "runtime/support/vector.h"

#include <cstddef>
#include <cstdint>

enum class BuiltinId : uint8_t;

enum class ParsedLineKind : uint8_t {
    Empty,
    Other, // an assignment or an expression
    If,
    ElseIf,
    Else,
    End,
    While,
    Repeat,
    Until,
    For,
    Function,
    DecayFunction,
    NativeFunction,
    LocalFunction,
    Return,
    Break,
};

constexpr bool isFunctionDeclaration(ParsedLineKind kind) {
    return kind >= ParsedLineKind::Function && kind <= ParsedLineKind::LocalFunction;
}

constexpr bool isOpeningLine(ParsedLineKind kind) {
    return kind == ParsedLineKind::If || kind == ParsedLineKind::While || kind == ParsedLineKind::Repeat ||
           kind == ParsedLineKind::For || isFunctionDeclaration(kind);
}

// Whether the line ends the block before it.
constexpr bool isClosingLine(ParsedLineKind kind) {
    return kind == ParsedLineKind::ElseIf || kind == ParsedLineKind::Else || kind == ParsedLineKind::End ||
           kind == ParsedLineKind::Until;
}

ParsedLineKind classifyLine(const kv::vector<kv::string>& tokens);

[[noreturn, gnu::cold]] void throwBlocksTooDeep();

// Where an assignment puts its variable, as its prefix says.
enum class ScopeTarget : uint8_t { Default, Native, Local };

enum class ForKind : uint32_t { Generic, Numeric };

constexpr int32_t kNoLine = -1;

// The first token and the one after the last.
using TokenRange = kv::pair<uint32_t, uint32_t>;

// `name` or `name[a][b]...` on the left of an assignment.
struct ParsedAssignmentTarget {
    uint32_t nameIndex = 0;
    kv::vector<TokenRange> indexRanges;
    kv::vector<FastExpression> indexExpressions;
};

struct ParsedScriptLine {
    kv::string text;
    uint32_t sourceLine = 0; // counted from 0
    kv::vector<kv::string> tokens;
    kv::vector<TokenAnalysis> analyses; // one for each token

    ParsedLineKind kind = ParsedLineKind::Empty;
    int32_t endLine = kNoLine;
    int32_t nextBranchLine = kNoLine;
    bool prepared = false;

    bool isAssignment = false; // `local a, b` without values is one too
    ScopeTarget declKind = ScopeTarget::Default;
    uint32_t operatorIndex = 0; // the token count when there are no values
    kv::vector<ParsedAssignmentTarget> targets;
    kv::vector<TokenRange> valueRanges;
    kv::vector<FastExpression> valueExpressions;
    FastExpression singleValue; // for one plain name and one value, as is fastCall
    FastCallExpression fastCall;

    FastExpression condition;
    FastExpression statementExpression;
    kv::vector<FastExpression> returnValues;

    ForKind forKind = ForKind::Generic;
    FastExpression forStart;
    FastExpression forLimit;
    FastExpression forStep;
    bool hasStep = false;
    kv::vector<uint32_t> forVariables;
    FastExpression forIterator;    // only the argument of pairs() or ipairs() when iteratorBuiltinId is set
    BuiltinId iteratorBuiltinId{}; // by the name alone, which a script may have given to something else

    // Past the last token there is none of any kind.
    bool tokenIs(size_t index, TokenKind wanted) const {
        return index < analyses.size() && analyses[index].kind == wanted;
    }
    bool tokenIsIdentifier(size_t index) const {
        return index < analyses.size() && analyses[index].isIdentifier;
    }
};

// Sets `endLine` and `nextBranchLine`, of lines that have their kinds and no links yet.
void linkBlocks(kv::vector<ParsedScriptLine>& lines);
