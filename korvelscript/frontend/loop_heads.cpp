// Evaluating the line that opens a `for` loop.
#include "korvelscript/frontend/loops.h"
#include "korvelscript/frontend/token_evaluator.h"

namespace {

using Form = Iteration::Form;

// Indexes into the line's tokens, counted from `for` itself: in `for i = 1, 9` token 0 is `for`, 1
// is `i`, 2 is `=` and 3 is the first token of the start value. The names of a generic `for` begin
// at token 1 as well.
constexpr size_t kVariableToken = 1; // for i = ...
constexpr size_t kStartToken = 3;

// Start, limit and step. Each step of the evaluation says whether the next may follow.
class NumericClauses {
public:
    NumericClauses(KorvelScript& interpreter, const Statement& forLine)
        : script(interpreter), line(forLine) {}

    // Start and limit must both have compiled, which evaluateNumericForHead checks before it comes
    // here. The step may be null.
    bool evaluateCompiled() {
        const NumericForHead& head = line.numericFor;
        if (!keep(start, evaluateFastExpression(script, *head.start)) ||
            !keep(limit, evaluateFastExpression(script, *head.limit))) {
            return false;
        }
        if (head.step != nullptr) {
            return keep(step, evaluateFastExpression(script, *head.step));
        }
        // A null step means that the line has none or that it did not compile. Reading on from the
        // token after the limit settles which, and also rejects stray tokens.
        TokenEvaluator tokens(script, head.afterLimit);
        return evaluateStep(tokens);
    }

    bool evaluateTokens() {
        // On a line too short to have a start value, tokenAt gives the end token, so the evaluator
        // still begins on a token of this line.
        TokenEvaluator tokens(script, line.tokenAt(kStartToken));
        if (!keep(start, tokens.evaluateExpression())) {
            return false;
        }
        tokens.expect(TokenKind::Comma, "Expected ',' after for start value", ",");
        return keep(limit, tokens.evaluateExpression()) && evaluateStep(tokens);
    }

    LoopCounter counter() const {
        // Conversion to int waits until every clause has been evaluated, so a failing conversion
        // cannot keep a later clause from running.
        const LoopCounter counter{line.tokenAt(kVariableToken)->name, toInt(start), toInt(limit),
                                  toInt(step)};
        require(counter.variable != nullptr, "Expected loop variable name");
        // With a step of 0 the counter would count as descending and not move, so `for i = 5, 1,
        // 0` would run without end.
        require(counter.step != 0, "for loop step must not be 0");
        return counter;
    }

private:
    // The value is stored even when a soft error is pending. After a false result the clauses may
    // be incomplete, and no counter may be made from them.
    bool keep(Variable& clause, Variable&& value) {
        clause = std::move(value);
        return !script.shouldAbortForSoftRaisedError();
    }

    bool evaluateStep(TokenEvaluator& tokens) {
        // Without a comma the step keeps its initial 1, so `for i = 2, 4` runs with 2, 3 and 4.
        if (tokens.pass(TokenKind::Comma) && !keep(step, tokens.evaluateExpression())) {
            return false;
        }
        tokens.expectEnd("Unexpected token after for clause");
        return true;
    }

    KorvelScript& script;
    const Statement& line;
    Variable start;
    Variable limit;
    Variable step = Variable::makeInt(1);
};

// Elements doubles as the answer for "neither of the two", and the callers test for it in that
// sense.
Form formOf(BuiltinId iterator) {
    if (iterator == BuiltinId::Pairs) {
        return Form::Pairs;
    }
    return iterator == BuiltinId::Ipairs ? Form::Ipairs : Form::Elements;
}

// By what the name at `token` holds now.
Form formNamedBy(const KorvelScript& script, const Token& token) {
    return token.name != nullptr ? formOf(builtinIdOf(script.resolveVariableFast(*token.name)))
                                 : Form::Elements;
}

Iteration evaluateWholeIterator(KorvelScript& script, const Expression* compiled, const Token* first) {
    if (compiled != nullptr) {
        // The result must be an array, which LoopItems checks when the loop starts.
        return {Form::Elements, evaluateFastExpression(script, *compiled)};
    }
    TokenEvaluator tokens(script, first);
    Iteration iteration{Form::Elements, tokens.evaluateExpression()};
    tokens.expectEnd("Unexpected token after for iterator");
    return iteration;
}

// The x of an iterator `ipairs(x)`, whether the line was prepared with only that or with the whole call.
const Expression* ipairsArgumentOf(const GenericForHead& head, const Token& first) {
    if (head.builtinId != BuiltinId::None) {
        return head.iterator;
    }
    // The iterator cannot be null here, since the caller gets the form Ipairs only from a head
    // that has one.
    const Expression& call = *head.iterator;
    // The name as written must be `pairs` or `ipairs`, so a call through an alias is not taken
    // apart, nor is `ipairs(a, b)` with its two arguments.
    const bool isLoneCall = formOf(builtinIdFromName(first.text)) != Form::Elements &&
                            call.kind == FastExprNodeKind::Call && call.left->name == first.name &&
                            call.arguments.size() == 1;
    return isLoneCall ? call.arguments[0] : nullptr;
}

// Takes the arguments of a call of `gmatch` or `byte`; empty, with nothing evaluated, for anything else.
std::optional<Iteration> probeStringWalk(KorvelScript& script, const Expression* argument) {
    FastEvaluator evaluator(script);
    const bool isCall = argument != nullptr && argument->kind == FastExprNodeKind::Call;
    // The callee is identified before any argument is evaluated. On an empty result the caller
    // evaluates the iterator from its beginning, and calls among the arguments would otherwise run
    // twice.
    const BuiltinId id = isCall ? evaluator.peekBuiltinId(*argument) : BuiltinId::None;
    if (id != BuiltinId::StringGmatch && id != BuiltinId::StringByte) {
        return std::nullopt;
    }
    ArgumentList arguments;
    evaluator.evaluateArguments(*argument, arguments);
    // The walk binds the pairs that `ipairs` would give over a finished array: for the bytes of
    // `AB`, 1 and 65, then 2 and 66.
    return Iteration{id == BuiltinId::StringGmatch ? Form::Matches : Form::Bytes, Variable(arguments.take())};
}

// Whether the tokens from `first` on are `name(x)` and no more.
bool isCallOfOneArgument(KorvelScript& script, const Token* first) {
    // `first` must be a name, not the end token, so that a token follows it. The argument is
    // skipped, not evaluated, so the caller can still evaluate it once. `pairs(a, b)` and
    // `pairs(x)[1]` both fail.
    TokenEvaluator tokens(script, first + 1);
    if (!tokens.pass(TokenKind::LeftParen)) {
        return false;
    }
    tokens.skipExpression();
    return tokens.pass(TokenKind::RightParen) && tokens.atEnd();
}

} // namespace

std::optional<LoopCounter> evaluateNumericForHead(KorvelScript& script, const Statement& line,
                                                  Clauses clauses) {
    const bool isCompiled =
        clauses == Clauses::Compiled && line.numericFor.start != nullptr && line.numericFor.limit != nullptr;
    NumericClauses values(script, line);
    // After a soft error counter() is not reached, so its checks do not judge clauses that were
    // never evaluated.
    if (!(isCompiled ? values.evaluateCompiled() : values.evaluateTokens())) {
        return std::nullopt;
    }
    return values.counter();
}

LoopVariables readLoopVariables(KorvelScript& script, const Statement& line) {
    LoopVariables variables;
    TokenEvaluator tokens(script, line.tokenAt(kVariableToken));
    while (!tokens.atEnd()) {
        variables.names.push_back(&tokens.expectName("Expected loop variable name", "for"));
        if (!tokens.pass(TokenKind::Comma)) {
            break;
        }
    }
    tokens.expect(TokenKind::In, "Expected 'in' in generic for loop", "in");
    variables.iterator = tokens.position();
    return variables;
}

// The result may refer to `read`, and LoopItems keeps a reference to the names, so the caller must
// keep `read` alive until the loop has ended.
const LoopVariables& loopVariablesOf(KorvelScript& script, const Statement& line, LoopVariables& read) {
    const LoopVariables& prepared = line.genericFor.variables;
    if (!prepared.names.empty()) {
        return prepared;
    }
    read = readLoopVariables(script, line);
    return read;
}

// The line must be written with `pairs` or `ipairs`, and that name must still hold one of the two.
[[gnu::noinline]] Iteration evaluateCompiledIterator(KorvelScript& script, const Statement& line,
                                                     const Token* first) {
    const GenericForHead& head = line.genericFor;
    const Form form = head.iterator != nullptr ? formNamedBy(script, *first) : Form::Elements;
    if (form == Form::Ipairs) {
        if (std::optional<Iteration> walk = probeStringWalk(script, ipairsArgumentOf(head, *first))) {
            return std::move(*walk);
        }
    }
    if (head.builtinId == BuiltinId::None) {
        return evaluateWholeIterator(script, head.iterator, first);
    }
    if (form == Form::Elements) {
        // The compiled expression is merely the argument x here. As the name now holds something
        // else, the whole call has to be evaluated from its tokens.
        return evaluateWholeIterator(script, nullptr, first);
    }
    // The form follows what the name holds now, so a line written with `pairs` is walked as Ipairs
    // if that name has been given `ipairs`.
    return {form, evaluateFastExpression(script, *head.iterator)};
}

// Any name that holds `pairs` or `ipairs` will do.
Iteration evaluateTokenIterator(KorvelScript& script, const Token* first) {
    const Form form = formNamedBy(script, *first);
    if (form == Form::Elements || !isCallOfOneArgument(script, first)) {
        return evaluateWholeIterator(script, nullptr, first);
    }
    // In `pairs(t)` the argument `t` stands two tokens after the name. The closing parenthesis and
    // the end of the line have already been checked.
    return {form, TokenEvaluator(script, first + 2).evaluateExpression()};
}

// How the line is written decides, whatever the name holds, as long as the argument compiled.
Iteration evaluateCoroutineIterator(KorvelScript& script, const Statement& line, const Token* first) {
    const GenericForHead& head = line.genericFor;
    if (head.builtinId == BuiltinId::None) {
        return evaluateWholeIterator(script, head.iterator, first);
    }
    // The argument did not compile, so this one case does go by what the name holds.
    if (head.iterator == nullptr) {
        return evaluateTokenIterator(script, first);
    }
    return {formOf(head.builtinId), evaluateFastExpression(script, *head.iterator)};
}
