#include "korvelscript/frontend/linked_program.h"

#include "korvelscript/frontend/bracket_depth.h"
#include "korvelscript/frontend/fast_evaluator.h"
#include "korvelscript/korvelscript.h"

#include <algorithm>
#include <optional>

namespace {

using TextSet = kv::unordered_map<kv::string, kv::monostate>;

constexpr size_t kFirstClauseToken = 3; // for i = ...

std::optional<Variable> literalOf(const TokenAnalysis& token) {
    switch (token.kind) {
    case TokenKind::Not:
        return Variable();
    case TokenKind::True:
    case TokenKind::False:
        return Variable::makeBool(token.isTrue);
    case TokenKind::String:
        return Variable(token.stringValue);
    default:
        if (token.intParsed) {
            return Variable::makeInt(token.intValue);
        }
        return token.floatParsed ? std::optional(Variable::makeFloat(token.floatValue)) : std::nullopt;
    }
}

bool isCall(const Expression* expression) {
    return expression != nullptr && expression->kind == FastExprNodeKind::Call;
}

// The b, c, ... of `name + b + c ...`; none for any other expression.
kv::vector<const Expression*> addendsTo(const Name& name, const Expression& sum) {
    kv::vector<const Expression*> addends;
    const Expression* first = &sum;
    for (; first->kind == FastExprNodeKind::Add; first = first->left) {
        addends.push_back(first->right);
    }
    std::reverse(addends.begin(), addends.end());
    return first->name == &name ? addends : kv::vector<const Expression*>();
}

bool mentions(const Expression* node, const Name* name) {
    return node != nullptr &&
           (node->name == name || mentions(node->left, name) || mentions(node->right, name));
}

bool valuesStayPut(const Assignment& assignment) {
    if (assignment.values.size() != assignment.targets.size() || assignment.values.size() > kMaxPairTargets) {
        return false;
    }
    const auto staysPut = [&](const Operand& value) {
        const Expression* compiled = value.compiled;
        return compiled != nullptr && (compiled->inPlace != nullptr || compiled->isPath) &&
               std::none_of(assignment.targets.begin(), assignment.targets.end(),
                            [&](const AssignmentTarget& target) { return mentions(compiled, target.name); });
    };
    return std::all_of(assignment.values.begin(), assignment.values.end(), staysPut);
}

bool elementsAtHand(const Assignment& assignment) {
    const auto isAtKeyInPlace = [](const AssignmentTarget& target) {
        return target.keys.size() == 1 && target.keys[0].compiled != nullptr &&
               target.keys[0].compiled->inPlace != nullptr;
    };
    const auto isAtHand = [](const Operand& value) {
        return value.compiled != nullptr && (value.compiled->inPlace != nullptr || value.compiled->isPath);
    };
    return assignment.scope == ScopeTarget::Default &&
           std::all_of(assignment.targets.begin(), assignment.targets.end(), isAtKeyInPlace) &&
           std::all_of(assignment.values.begin(), assignment.values.end(), isAtHand);
}

bool isPairs(const Assignment& assignment) {
    const size_t count = assignment.targets.size();
    const auto isShallow = [](const AssignmentTarget& target) { return target.keys.size() <= 1; };
    return assignment.isPlain() && count > 1 && count <= kMaxPairTargets &&
           assignment.values.size() == count &&
           std::all_of(assignment.targets.begin(), assignment.targets.end(), isShallow);
}

AssignmentForm formOf(const Assignment& assignment) {
    const kv::vector<AssignmentTarget>& targets = assignment.targets;
    if (targets.size() == 1 && assignment.values.size() <= 1) {
        if (targets[0].keys.empty()) {
            return AssignmentForm::Name;
        }
        return targets[0].keys.size() == 1 ? AssignmentForm::Element : AssignmentForm::NestedElement;
    }
    const auto isName = [](const AssignmentTarget& target) { return target.keys.empty(); };
    if (targets.size() == 1 || !assignment.isPlain() ||
        !std::all_of(targets.begin(), targets.end(), isName)) {
        return isPairs(assignment) ? AssignmentForm::Pairs : AssignmentForm::General;
    }
    const bool spreadsCall = assignment.values.size() == 1 && isCall(assignment.values[0].compiled);
    return spreadsCall ? AssignmentForm::SpreadCall : AssignmentForm::NameList;
}

void linkSingleValue(Assignment& assignment, const Expression& value) {
    assignment.singleValue = &value;
    if (assignment.isPlain() && value.rules != ValueRules::TokenSteps) {
        assignment.addends = addendsTo(*assignment.firstName, value);
    }
    // A plain assignment cannot tell whether a neutral value came as a scalar.
    if (value.attempt == Attempt::Plain && !(value.isNeutral && assignment.isPlain())) {
        assignment.likelyScalar = &value;
    }
}

class StatementLinker {
public:
    StatementLinker(NameTable& names, TextSet& texts, LinkedProgram& program, const ParsedScriptLine& line)
        : names(names), texts(texts), program(program), line(line) {}

    Statement link() {
        statement.kind = line.kind;
        statement.sourceLine = line.sourceLine;
        statement.text = line.text;
        statement.endLine = line.endLine;
        statement.nextBranchLine = line.nextBranchLine;
        statement.forKind = line.forKind;
        linkTokens();
        statement.condition = linkCondition(line.condition);
        statement.expression = link(line.statementExpression);
        statement.returnValues = linkAll(line.returnValues);
        if (line.isAssignment) {
            linkAssignment(statement.assignment);
        }
        if (line.forKind == ForKind::Numeric) {
            statement.numericFor = {link(line.forStart), link(line.forLimit), link(line.forStep),
                                    afterLimit()};
        } else if (!line.forVariables.empty()) {
            linkGenericFor(statement.genericFor);
        }
        return std::move(statement);
    }

private:
    // Empty tokens, which only a bytecode file can hold, are left out.
    void linkTokens() {
        statement.tokens.reserve(line.tokens.size() + 1);
        for (size_t i = 0; i < line.tokens.size(); ++i) {
            tokens.push_back(statement.tokens.end());
            operands.push_back(line.tokens[i].empty() ? nullptr
                                                      : statement.tokens.emplace_back(linkToken(i)).operand);
        }
        tokens.push_back(&statement.tokens.emplace_back());
    }

    Token linkToken(size_t index) {
        const TokenAnalysis& analysis = line.analyses[index];
        Token token;
        token.kind = analysis.kind;
        token.op = classifyBinaryOperator(token.kind);
        token.precedence = static_cast<uint8_t>(binaryOperatorPrecedence(token.op));
        token.isEnd = false;
        token.text = shared(line.tokens[index]);
        token.operand = token.name = analysis.isIdentifier ? &names.intern(token.text) : nullptr;
        if (std::optional<Variable> literal = literalOf(analysis)) {
            token.operand = &constant(token.text, std::move(*literal));
        }
        size_t next = index + 1;
        KorvelScript::skipWhitespace(line.tokens, next);
        token.isWholeOperand = token.operand != nullptr && token.kind != TokenKind::Not &&
                               !line.tokenIs(next, TokenKind::LeftBracket) &&
                               !line.tokenIs(next, TokenKind::LeftParen);
        return token;
    }

    // Equal texts become one string, so that the key of a table literal and one in an index compare at once.
    kv::string shared(const kv::string& text) { return texts.try_emplace(text).first->first; }

    Name& constant(const kv::string& text, Variable value) {
        Name& cell = program.constants.intern(text);
        cell.defineGlobal(value.isString() ? Variable(shared(value.asString())) : std::move(value));
        return cell;
    }

    const Token* tokenAt(size_t index) const { return tokens[std::min(index, line.tokens.size())]; }

    Expression* linkOwned(const FastExpression& compiled, ValueRules rules = ValueRules::Variable) {
        if (!compiled.valid) {
            return nullptr;
        }
        LinkedExpression linked = linkExpression(compiled, line.analyses, operands, tokens, rules);
        return &program.expressions.emplace_back(std::move(linked)).nodes[compiled.root];
    }

    const Expression* link(const FastExpression& compiled, ValueRules rules = ValueRules::Variable) {
        return linkOwned(compiled, rules);
    }

    const Expression* linkCondition(const FastExpression& compiled) {
        Expression* root = linkOwned(compiled);
        if (root != nullptr) {
            linkAsCondition(*root);
        }
        return root;
    }

    // None at all unless every one compiled.
    kv::vector<const Expression*> linkAll(const kv::vector<FastExpression>& list) {
        kv::vector<const Expression*> linked;
        for (const FastExpression& compiled : list) {
            if (linked.emplace_back(link(compiled)) == nullptr) {
                return {};
            }
        }
        return linked;
    }

    kv::vector<Operand> linkOperands(const kv::vector<TokenRange>& ranges,
                                     const kv::vector<FastExpression>& compiled) {
        kv::vector<Operand> linked;
        for (size_t i = 0; i < ranges.size(); ++i) {
            linked.push_back({i < compiled.size() ? link(compiled[i]) : nullptr, tokenAt(ranges[i].first),
                              tokenAt(ranges[i].second)});
        }
        return linked;
    }

    void linkAssignment(Assignment& assignment) {
        assignment.scope = line.declKind;
        if (line.operatorIndex < line.tokens.size()) {
            assignment.operation = line.tokens[line.operatorIndex].front();
        }
        for (const ParsedAssignmentTarget& target : line.targets) {
            const Token* name = tokenAt(target.nameIndex);
            assignment.targets.push_back(
                {name->name, name, linkOperands(target.indexRanges, target.indexExpressions)});
        }
        assignment.values = linkOperands(line.valueRanges, line.valueExpressions);
        assignment.firstName = assignment.targets[0].name;
        assignment.form = formOf(assignment);
        assignment.valuesStayPut = assignment.form == AssignmentForm::NameList && valuesStayPut(assignment);
        assignment.elementsAtHand = assignment.form == AssignmentForm::Pairs && elementsAtHand(assignment);
        if (assignment.values.size() == 1 && assignment.form != AssignmentForm::SpreadCall) {
            linkLoneValue(assignment);
        }
    }

    // A lone value runs compiled only when it goes to a lone name. For any other target the language takes it
    // by the rules of the token-level evaluator.
    void linkLoneValue(Assignment& assignment) {
        const Expression* compiled = std::exchange(assignment.values[0].compiled, nullptr);
        if (line.fastCall.valid) {
            assignment.callee = tokenAt(line.fastCall.calleeToken)->name;
            assignment.arguments = linkAll(line.fastCall.args);
        } else if (line.singleValue.valid) {
            linkSingleValue(assignment, *compiled);
        } else if (compiled != nullptr && !compiled->hasCalls &&
                   assignment.values[0].end[-1].kind != TokenKind::Not) {
            assignment.pureValue = link(line.valueExpressions[0], ValueRules::TokenLevel);
        } else if (compiled != nullptr && compiled->hasCalls && compiled->rules == ValueRules::TokenSteps) {
            assignment.steppingValue = compiled;
        }
        assignment.valueIsCall =
            line.fastCall.valid ||
            (isCall(assignment.singleValue) && assignment.singleValue->rules != ValueRules::TokenSteps);
    }

    // The second comma outside brackets, or the end.
    const Token* afterLimit() const {
        BracketDepth depth;
        bool inLimit = false;
        const Token* token = tokenAt(kFirstClauseToken);
        for (; !token->isEnd; ++token) {
            if (token->kind == TokenKind::Comma && depth.allClosed() && std::exchange(inLimit, true)) {
                break;
            }
            depth.count(token->kind);
        }
        return token;
    }

    void linkGenericFor(GenericForHead& head) {
        for (uint32_t index : line.forVariables) {
            require(line.tokenIsIdentifier(index), "Compiled generic-for variable index out of range");
            head.variables.names.push_back(tokenAt(index)->name);
        }
        head.variables.iterator = tokenAt(line.forVariables.back() + 2);
        head.iterator = link(line.forIterator);
        head.builtinId = line.iteratorBuiltinId;
    }

    NameTable& names;
    TextSet& texts;
    LinkedProgram& program;
    const ParsedScriptLine& line;
    Statement statement;
    kv::vector<const Token*> tokens; // these two by the line's own token indices
    kv::vector<const Name*> operands;
};

} // namespace

ProgramPtr KorvelScript::linkProgram(BytecodeProgram compiled) {
    const ProgramPtr program = kv::make_shared<LinkedProgram>(std::move(compiled));
    program->interpreter = self;
    TextSet texts;
    program->statements.reserve(program->lines.size());
    // A statement has all that is needed of its line, which is several times its size.
    for (ParsedScriptLine& line : std::exchange(program->lines, {})) {
        program->statements.push_back(
            StatementLinker(globalSlots, texts, *program, std::exchange(line, {})).link());
    }
    program->bytecode.link(*program, program->statements);
    return program;
}

LinkedProgram::~LinkedProgram() {
    if (const kv::shared_ptr<KorvelScript*> owner = interpreter.lock()) {
        for (const Statement& statement : statements) {
            (*owner)->stopQuoting(statement);
        }
    }
}
