// Works out what each statement is, and compiles the expressions in it.
// Nothing fails here: what is not recognised stays empty, and whoever runs the line reports it.
#include "korvelscript/frontend/bracket_depth.h"
#include "korvelscript/frontend/parsed_line.h"
#include "korvelscript/korvelscript.h"

#include <utility>

namespace {

class LinePreparer {
public:
    explicit LinePreparer(ParsedScriptLine& line)
        : line(line), count(static_cast<uint32_t>(line.tokens.size())) {}

    void prepare() {
        line.kind = classifyLine(line.tokens);
        line.prepared = true;
        prepareAssignment();
        switch (line.kind) {
        case ParsedLineKind::Other:
            if (!line.isAssignment) {
                line.statementExpression = compile({0, count});
            }
            break;
        case ParsedLineKind::If:
        case ParsedLineKind::ElseIf:
        case ParsedLineKind::While:
        case ParsedLineKind::Until:
            line.condition = compile({1, count});
            break;
        case ParsedLineKind::For:
            prepareFor();
            break;
        case ParsedLineKind::Return:
            prepareReturn();
            break;
        default:
            break;
        }
    }

private:
    static constexpr uint32_t kMinForTokens = 4;

    FastExpression compile(TokenRange range) const {
        return compileFastExpressionRange(line.tokens, line.analyses, range.first, range.second);
    }

    // An expression that holds a literal is compiled only where it is the statement's one expression. Among
    // several, it would leave the others to be evaluated otherwise than by their tokens, and the targets of
    // an assignment, the clauses of a count and the argument of `pairs` or `ipairs` are taken in ways that
    // depend on whether they compiled.
    FastExpression compileAlone(TokenRange range) const {
        FastExpression expression = compile(range);
        return expression.holdsLiteral ? FastExpression() : expression;
    }

    // An element takes its value by the token-level evaluator's rules, so a value that makes a call, which
    // could not be evaluated again were it to fail otherwise, is compiled to step through its tokens.
    void compileStepping(FastExpression& expression, TokenRange range) const {
        if (!expression.valid || expression.holdsLiteral || !makesCall(expression)) {
            return;
        }
        if (FastExpression stepping =
                compileSteppingExpressionRange(line.tokens, line.analyses, range.first, range.second);
            stepping.valid) {
            expression = std::move(stepping);
        }
    }

    kv::vector<FastExpression> compileEach(const kv::vector<TokenRange>& ranges) const {
        kv::vector<FastExpression> expressions;
        expressions.reserve(ranges.size());
        for (const TokenRange& range : ranges) {
            expressions.push_back(ranges.size() == 1 ? compile(range) : compileAlone(range));
        }
        return expressions;
    }

    // The first `stop` outside all brackets opened since `begin`, or `end` when there is none.
    uint32_t findExpressionEnd(uint32_t begin, uint32_t end, TokenKind stop) const {
        BracketDepth depth;
        for (uint32_t i = begin; i < end; ++i) {
            if (line.tokenIs(i, stop) && depth.allClosed()) {
                return i;
            }
            depth.count(line.analyses[i].kind);
        }
        return end;
    }

    // The items of a comma-separated list, which may end with a comma; none at all when one is empty.
    kv::vector<TokenRange> splitList(uint32_t begin, uint32_t end) const {
        kv::vector<TokenRange> items;
        while (begin < end) {
            const uint32_t itemEnd = findExpressionEnd(begin, end, TokenKind::Comma);
            if (itemEnd == begin) {
                return {};
            }
            items.push_back({begin, itemEnd});
            begin = itemEnd + 1;
        }
        return items;
    }

    void prepareAssignment() {
        if (line.tokenIs(0, TokenKind::Native)) {
            line.declKind = ScopeTarget::Native;
        } else if (line.tokenIs(0, TokenKind::Local)) {
            line.declKind = ScopeTarget::Local;
        }
        uint32_t position = line.declKind == ScopeTarget::Default ? 0 : 1;
        kv::vector<ParsedAssignmentTarget> targets = readTargets(position);
        if (targets.empty()) {
            return;
        }
        if (position == count && line.declKind == ScopeTarget::Local) {
            line.isAssignment = true;
            line.operatorIndex = count;
            line.targets = std::move(targets);
        } else if (position < count && isAssignmentOperator(line.analyses[position].kind)) {
            line.operatorIndex = position;
            prepareValues(std::move(targets));
        }
    }

    kv::vector<ParsedAssignmentTarget> readTargets(uint32_t& position) const {
        kv::vector<ParsedAssignmentTarget> targets;
        while (position < count) {
            if (!readTarget(position, targets.emplace_back())) {
                return {};
            }
            if (!line.tokenIs(position, TokenKind::Comma)) {
                break;
            }
            ++position;
        }
        return targets;
    }

    bool readTarget(uint32_t& position, ParsedAssignmentTarget& target) const {
        if (!line.tokenIsIdentifier(position)) {
            return false;
        }
        target.nameIndex = position++;
        while (line.tokenIs(position, TokenKind::LeftBracket)) {
            const uint32_t begin = position + 1;
            const uint32_t end = findExpressionEnd(begin, count, TokenKind::RightBracket);
            if (end == begin || end == count) {
                return false;
            }
            target.indexRanges.push_back({begin, end});
            position = end + 1;
        }
        return true;
    }

    void prepareValues(kv::vector<ParsedAssignmentTarget> targets) {
        kv::vector<TokenRange> values = splitList(line.operatorIndex + 1, count);
        if (values.empty() || values.back().second != count) {
            return;
        }
        line.isAssignment = true;
        line.targets = std::move(targets);
        line.valueRanges = std::move(values);
        line.valueExpressions = compileEach(line.valueRanges);
        if (line.targets.size() > 1 && line.valueExpressions.size() == 1 &&
            line.valueExpressions[0].holdsLiteral) {
            line.valueExpressions[0] = {};
        }
        for (ParsedAssignmentTarget& target : line.targets) {
            for (const TokenRange& range : target.indexRanges) {
                target.indexExpressions.push_back(compileAlone(range));
            }
        }
        if (line.targets.size() == 1 && !line.targets[0].indexRanges.empty() &&
            line.valueRanges.size() == 1) {
            compileStepping(line.valueExpressions[0], line.valueRanges[0]);
        }
        if (line.targets.size() == 1 && line.targets[0].indexRanges.empty() && line.valueRanges.size() == 1) {
            if (line.tokens[line.operatorIndex] == "=") {
                orEmptyContainer(line.valueExpressions[0], line.valueRanges[0]);
            }
            line.singleValue = line.valueExpressions[0];
            line.fastCall = compileFastCall(line.valueRanges[0]);
        }
    }

    // `not (x)` looks like a call, and is a negation.
    bool startsCall(uint32_t position) const {
        return line.tokenIsIdentifier(position) && !line.tokenIs(position, TokenKind::Not) &&
               line.tokenIs(position + 1, TokenKind::LeftParen);
    }

    FastCallExpression compileFastCall(TokenRange value) const {
        const uint32_t firstArgument = value.first + 2;
        const uint32_t closer = value.second - 1;
        if (!startsCall(value.first) || !line.tokenIs(closer, TokenKind::RightParen)) {
            return {};
        }
        kv::vector<FastExpression> args = compileEach(splitList(firstArgument, closer));
        if (args.empty() && firstArgument != closer) {
            return {};
        }
        for (const FastExpression& argument : args) {
            if (!argument.valid || argument.holdsLiteral) {
                return {};
            }
        }
        return {true, static_cast<uint16_t>(value.first), std::move(args)};
    }

    void prepareReturn() {
        const kv::vector<TokenRange> ranges = splitList(1, count);
        line.returnValues = compileEach(ranges);
        if (ranges.size() == 1 && ranges[0].second == count) {
            orEmptyContainer(line.returnValues[0], ranges[0]);
        }
    }

    // Only as the lone value of a plain assignment or of a return, where nothing else is evaluated after it.
    void orEmptyContainer(FastExpression& expression, TokenRange range) const {
        if (!expression.valid) {
            expression = compileEmptyContainer(line.analyses, range.first, range.second);
        }
    }

    void prepareFor() {
        if (count < kMinForTokens) {
            return;
        }
        if (line.tokenIsIdentifier(1) && line.tokenIs(2, TokenKind::Assign)) {
            prepareNumericFor();
        } else {
            prepareGenericFor();
        }
    }

    TokenRange clauseFrom(uint32_t begin) const {
        return {begin, findExpressionEnd(begin, count, TokenKind::Comma)};
    }

    void prepareNumericFor() {
        line.forKind = ForKind::Numeric;
        const TokenRange start = clauseFrom(3);
        if (start.first == start.second || start.second == count) {
            return;
        }
        line.forStart = compileAlone(start);
        const TokenRange limit = clauseFrom(start.second + 1);
        if (limit.first == limit.second) {
            return;
        }
        line.forLimit = compileAlone(limit);
        const TokenRange step = clauseFrom(limit.second + 1);
        if (step.first < count && step.second == count) {
            line.forStep = compileAlone(step);
            line.hasStep = true;
        }
    }

    void prepareGenericFor() {
        uint32_t position = 0;
        do {
            if (!line.tokenIsIdentifier(++position)) {
                line.forVariables.clear();
                return;
            }
            line.forVariables.push_back(position++);
        } while (line.tokenIs(position, TokenKind::Comma));
        if (line.tokenIs(position, TokenKind::In)) {
            prepareIterator(position + 1);
        }
    }

    void prepareIterator(uint32_t begin) {
        const BuiltinId id = isLoneCall(begin) ? builtinIdFromName(line.tokens[begin]) : BuiltinId::None;
        if (id == BuiltinId::Pairs || id == BuiltinId::Ipairs) {
            line.iteratorBuiltinId = id;
            line.forIterator = compileAlone({begin + 2, count - 1});
        } else {
            line.forIterator = compile({begin, count});
        }
    }

    // Whether the rest of the line is `name(x)`, where x closes no parenthesis at its own level: an iterator
    // such as pairs(f(t)) is left whole.
    bool isLoneCall(uint32_t begin) const {
        if (!startsCall(begin)) {
            return false;
        }
        BracketDepth depth;
        for (uint32_t i = begin + 2; i < count; ++i) {
            depth.count(line.analyses[i].kind);
            if (line.tokenIs(i, TokenKind::RightParen) && depth.allClosed()) {
                return i > begin + 2 && i == count - 1;
            }
        }
        return false;
    }

    ParsedScriptLine& line;
    const uint32_t count;
};

void forgetPreparation(ParsedScriptLine& line) {
    ParsedScriptLine fresh;
    fresh.text = std::move(line.text);
    fresh.sourceLine = line.sourceLine;
    fresh.tokens = std::move(line.tokens);
    fresh.analyses = std::move(line.analyses);
    line = std::move(fresh);
}

} // namespace

ParsedLineKind classifyLine(const kv::vector<kv::string>& tokens) {
    if (tokens.empty()) {
        return ParsedLineKind::Empty;
    }
    const bool declaresFunction = tokens.size() > 1 && classifyToken(tokens[1]) == TokenKind::Function;
    switch (classifyToken(tokens[0])) {
    case TokenKind::If:
        return ParsedLineKind::If;
    case TokenKind::ElseIf:
        return ParsedLineKind::ElseIf;
    case TokenKind::Else:
        return ParsedLineKind::Else;
    case TokenKind::End:
        return ParsedLineKind::End;
    case TokenKind::While:
        return ParsedLineKind::While;
    case TokenKind::Repeat:
        return ParsedLineKind::Repeat;
    case TokenKind::Until:
        return ParsedLineKind::Until;
    case TokenKind::For:
        return ParsedLineKind::For;
    case TokenKind::Function:
        return ParsedLineKind::Function;
    case TokenKind::Decay:
        return declaresFunction ? ParsedLineKind::DecayFunction : ParsedLineKind::Other;
    case TokenKind::Native:
        return declaresFunction ? ParsedLineKind::NativeFunction : ParsedLineKind::Other;
    case TokenKind::Local:
        return declaresFunction ? ParsedLineKind::LocalFunction : ParsedLineKind::Other;
    case TokenKind::Return:
        return ParsedLineKind::Return;
    case TokenKind::Break:
        return ParsedLineKind::Break;
    default:
        return ParsedLineKind::Other;
    }
}

void KorvelScript::prepareParsedLines(kv::vector<ParsedScriptLine>& lines) {
    for (ParsedScriptLine& line : lines) {
        if (line.prepared) {
            forgetPreparation(line);
        }
        LinePreparer(line).prepare();
    }
    linkBlocks(lines);
}
