#include "korvelscript/frontend/token_evaluator.h"

#include "korvelscript/frontend/element_lookup.h"
#include "korvelscript/frontend/operators.h"
#include "korvelscript/frontend/table_literal.h"
#include "korvelscript/runtime/argument_list.h"
#include "runtime/numbers/number_text.h"

Variable TokenEvaluator::expression(int minPrecedence) {
    Variable left = next->isWholeOperand ? script.scopes.read(*take().operand) : operand();
    while (next->precedence >= minPrecedence) {
        applyOperator(left);
    }
    return left;
}

inline Variable TokenEvaluator::nestedExpression(int minPrecedence) {
    if (next->isWholeOperand && next[1].precedence < minPrecedence) {
        return script.scopes.read(*take().operand);
    }
    const Nesting nesting(*this);
    return expression(minPrecedence);
}

inline void TokenEvaluator::applyOperator(Variable& left) {
    const Operator op = next->op;
    const int rightPrecedence = next->precedence + (op == Operator::Pow ? 0 : 1);
    ++next;
    const bool isLogical = op == Operator::And || op == Operator::Or;
    if (isLogical && KorvelScript::isTruthy(left) == (op == Operator::Or)) {
        skipNested(rightPrecedence);
        return;
    }
    Variable right = nestedExpression(rightPrecedence);
    if (isLogical) {
        left = std::move(right);
    } else if (op == Operator::Add && left.isString()) {
        appendVariableStringFast(left.asString(), right);
    } else {
        visitOperator(op, [&]<Operator Op>() { left = applyToVariables<Op>(left, right); });
    }
}

Variable TokenEvaluator::operand() {
    switch (next->kind) {
    case TokenKind::Plus:
    case TokenKind::Minus:
    case TokenKind::Hash:
    case TokenKind::Bang:
        return prefixOperation();
    case TokenKind::Not:
        return passNotAsNil()
                   ? Variable()
                   : Variable::makeBool(!KorvelScript::isTruthy(nestedExpression(kUnaryPrecedence)));
    case TokenKind::Ellipsis:
        take();
        return variadicArguments();
    case TokenKind::Number:
    case TokenKind::True:
    case TokenKind::False:
        return primary();
    default:
        return withSuffixes(primary());
    }
}

Variable TokenEvaluator::prefixOperation() {
    const TokenKind op = take().kind;
    Variable value = nestedExpression(kUnaryPrecedence);
    switch (op) {
    case TokenKind::Minus:
        if (!value.isNumeric()) {
            script.throwError(kNegationNeedsNumber, script.currentTokenText());
        }
        return fastScalarToVariable(negateScalar(fastScalarOf(value)));
    case TokenKind::Hash:
        return Variable::makeCount(script.arrayLength(value));
    case TokenKind::Bang:
        return Variable::makeBool(!KorvelScript::isTruthy(value));
    default:
        return value;
    }
}

inline Variable TokenEvaluator::primary() {
    if (next->operand != nullptr) {
        return script.scopes.read(*take().operand);
    }
    if (match(TokenKind::LeftBracket)) {
        return arrayLiteral();
    }
    if (match(TokenKind::LeftBrace)) {
        return tableLiteral();
    }
    if (!match(TokenKind::LeftParen)) {
        failForOperand();
    }
    Variable inner = nestedExpression();
    closeParenthesis();
    return inner;
}

inline Variable TokenEvaluator::withSuffixes(Variable value) {
    while (at(TokenKind::LeftBracket) || at(TokenKind::LeftParen)) {
        value = take().kind == TokenKind::LeftBracket ? element(value) : callResult(value);
    }
    return value;
}

Variable TokenEvaluator::element(const Variable& container) {
    const Variable key = nestedExpression();
    closeIndex();
    const Variable* usual = findArrayElement(container, key);
    return usual != nullptr ? *usual : script.getIndexedValue(container, key);
}

[[gnu::noinline]] Variable TokenEvaluator::callResult(const Variable& callee) {
    ArgumentList arguments;
    readList(kArguments, [&] { arguments.append([&] { return nestedExpression(); }); });
    return script.invokeCallableFast(callee, arguments.data(), arguments.size());
}

[[gnu::noinline]] Variable TokenEvaluator::arrayLiteral() {
    ArgumentList elements;
    readList(kArrayLiteral, [&] { elements.append([&] { return nestedExpression(); }); });
    return Variable(elements.take());
}

[[gnu::noinline]] Variable TokenEvaluator::tableLiteral() {
    TableLiteral literal;
    readList(kTableLiteral, [&] {
        const TableEntry entry = beginTableEntry();
        if (entry == TableEntry::Positional) {
            literal.addPositional(nestedExpression());
        } else if (entry == TableEntry::NamedKey) {
            const kv::string key = namedKey();
            literal.addKeyed(key, nestedExpression());
        } else {
            const Variable key = nestedExpression();
            closeComputedKey();
            Variable value = nestedExpression();
            literal.addKeyed(KorvelScript::keyToString(key), std::move(value));
        }
    });
    return literal.finish();
}

// A name or a number is the key as it is written. Steps over the separator too.
kv::string TokenEvaluator::namedKey() {
    const Token& key = take();
    ++next;
    if (key.kind == TokenKind::String) {
        return script.scopes.read(*key.operand).asString();
    }
    if (key.name == nullptr && key.kind != TokenKind::Number) {
        script.throwError("Invalid table key", key.text);
    }
    return key.text;
}

Variable TokenEvaluator::variadicArguments() const {
    if (script.varargsStack.empty()) {
        return {};
    }
    const Arguments extra = script.varargsStack.back();
    return Variable::makeMulti(kv::vector<Variable>(extra.begin(), extra.end()));
}
