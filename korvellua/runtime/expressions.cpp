// The choice of an evaluator for each kind of expression, and the kinds that need no file of their own.
#include "korvellua/runtime/calls.h"
#include "korvellua/runtime/concatenation.h"
#include "korvellua/runtime/operands.h"
#include "korvellua/runtime/operators.h"

namespace korvel::lua {
namespace {

Number evaluateNegation(const UnaryExpr& negation, Environment* env) {
    const Number operand = evaluateNumber(*negation.operand, env);
    if (!operand) {
        failRuntime(negation.line, "unary '-' expects a number");
    }
    return negateNumber(operand);
}

bool evaluateNot(const UnaryExpr& unary, Environment* env) {
    return !evaluateCondition(*unary.operand, env);
}

template <typename Operand>
Number evaluateLength(const UnaryExpr& unary, Environment* env) {
    Value temporary;
    return lengthOf(Operand::borrow(*unary.operand, env, temporary), unary.line);
}

// `and` and `or`. A left operand of the deciding truth is the result, and the right one is then skipped.
template <bool kDeciding>
Value evaluateLogical(const BinaryExpr& logical, Environment* env) {
    if (Value left = evaluateExpression(*logical.left, env); left.isTruthy() == kDeciding) {
        return left;
    }
    return evaluateExpression(*logical.right, env);
}

template <bool kDeciding>
struct Logical : Computed<BinaryExpr, evaluateLogical<kDeciding>> {
    static bool truth(const Expr& node, Environment* env) {
        const auto& logical = as<BinaryExpr>(node);
        return evaluateCondition(*logical.left, env) == kDeciding ? kDeciding
                                                                  : evaluateCondition(*logical.right, env);
    }
};

Value evaluateConcatenation(const BinaryExpr& concatenation, Environment* env) {
    return Concatenation(concatenation, env).join();
}

TableKey evaluateFieldKey(const TableExpr::Field& field, Environment* env) {
    TableKey key;
    if (!tryMakeKeyFromValue(evaluateExpression(*field.key, env), key)) {
        failRuntime(field.line, "table keys must be numbers, strings, or booleans");
    }
    return key;
}

// A named field's key is looked for before it is written, unless the constructor's named fields all differ
// and it has no keyed field, as a record's has: each name is then new to the table, and a nil leaves it out,
// as a write of nil would. One routine serves both, so that the second costs the image little.
[[gnu::noinline]] Value fillTable(const TableExpr& constructor, Environment* env, bool namesAreNew) {
    auto table = kv::make_shared<Table>();
    table->array.reserve(constructor.positionalCount);
    table->hash.reserve(constructor.namedCount);
    long long position = 0;
    for (const TableExpr::Field& field : constructor.fields) {
        switch (field.kind) {
        case TableFieldKind::Positional:
            tableSetByKey(*table, ++position, evaluateExpression(*field.value, env));
            break;
        case TableFieldKind::Named:
            if (!namesAreNew) {
                setInHash(*table, field.name, evaluateExpression(*field.value, env));
            } else if (Value value = evaluateExpression(*field.value, env); !value.isNil()) {
                table->hash.emplace_absent(field.name, std::move(value));
            }
            break;
        case TableFieldKind::Keyed: {
            const TableKey key = evaluateFieldKey(field, env);
            tableSetByKey(*table, key, evaluateExpression(*field.value, env));
            break;
        }
        }
    }
    return table;
}

Value evaluateTable(const TableExpr& constructor, Environment* env) {
    return fillTable(constructor, env, false);
}

Value evaluateRecord(const TableExpr& constructor, Environment* env) {
    return fillTable(constructor, env, true);
}

// A constructor of positional fields alone fills the array part in order. A nil stands there for an absent
// key, as it would after a write of each field by its key.
Value evaluateSequence(const TableExpr& constructor, Environment* env) {
    auto table = kv::make_shared<Table>();
    table->array.reserve(constructor.positionalCount);
    for (const TableExpr::Field& field : constructor.fields) {
        table->array.push_back(evaluateExpression(*field.value, env));
    }
    return table;
}

Value evaluateFunction(const FunctionExpr& function, Environment* env) {
    return makeScriptFunction(env->interpreter.anonymousName, function, env);
}

// A segment starts with its leftmost leaf, so nothing runs between leaving a value here and taking it up.
Value evaluateChain(const ChainExpr& chain, Environment* env) {
    Value& carried = env->interpreter.chainValue;
    for (const ExprPtr& segment : chain.segments) {
        carried = evaluateExpression(*segment, env);
    }
    return std::exchange(carried, {});
}

// Whether no two named fields share a name and no field is keyed. Only so many are compared, as a hostile
// source could hold any number.
[[gnu::noinline]] bool hasDistinctNames(const TableExpr& constructor) {
    constexpr uint32_t kMostComparedNames = 32;
    if (constructor.namedCount > kMostComparedNames) {
        return false;
    }
    const TableExpr::Field* const fields = constructor.fields.begin();
    for (size_t next = 0; next < constructor.fields.size(); ++next) {
        if (fields[next].kind == TableFieldKind::Keyed) {
            return false;
        }
        for (size_t earlier = 0; earlier < next && fields[next].kind == TableFieldKind::Named; ++earlier) {
            if (fields[earlier].kind == TableFieldKind::Named && fields[earlier].name == fields[next].name) {
                return false;
            }
        }
    }
    return true;
}

const Evaluator* chooseTable(const TableExpr& constructor) {
    if (constructor.positionalCount == constructor.fields.size()) {
        return &kEvaluatorOf<Computed<TableExpr, evaluateSequence>>;
    }
    return hasDistinctNames(constructor) ? &kEvaluatorOf<Computed<TableExpr, evaluateRecord>>
                                         : &kEvaluatorOf<Computed<TableExpr, evaluateTable>>;
}

const Evaluator* chooseUnary(const UnaryExpr& unary) {
    switch (unary.op) {
    case TokenKind::Minus:
        return &kEvaluatorOf<Computed<UnaryExpr, evaluateNegation>>;
    case TokenKind::Not:
        return &kEvaluatorOf<Computed<UnaryExpr, evaluateNot>>;
    case TokenKind::Hash:
        return forOperand<true>(*unary.operand, []<typename Operand>(Operand) {
            return &kEvaluatorOf<Computed<UnaryExpr, evaluateLength<Operand>>>;
        });
    default:
        failRuntime(unary.line, "unsupported expression");
    }
}

const Evaluator* chooseBinary(const BinaryExpr& binary) {
    switch (binary.op) {
    case TokenKind::And:
        return &kEvaluatorOf<Logical<false>>;
    case TokenKind::Or:
        return &kEvaluatorOf<Logical<true>>;
    case TokenKind::DotDot:
        return &kEvaluatorOf<Computed<BinaryExpr, evaluateConcatenation>>;
    default:
        return isArithmetic(binary) ? chooseArithmetic(binary) : chooseComparison(binary);
    }
}

} // namespace

Number numberOfValue(const Expr& node, Environment* env) {
    return evaluateExpression(node, env).number();
}

bool truthOfValue(const Expr& node, Environment* env) {
    return evaluateExpression(node, env).isTruthy();
}

const Value& borrowOfValue(const Expr& node, Environment* env, Value& temporary) {
    return temporary = evaluateExpression(node, env);
}

const Evaluator* chooseEvaluator(const Expr& expression) {
    switch (expression.kind) {
    case ExprKind::Literal:
        return &kEvaluatorOf<LiteralOperand>;
    case ExprKind::Variable:
        if (isFrameLocal(expression)) {
            return &kEvaluatorOf<FrameLocalOperand>;
        }
        return isLocalVariable(expression) ? &kEvaluatorOf<LocalOperand> : &kEvaluatorOf<GlobalOperand>;
    case ExprKind::Unary:
        return chooseUnary(as<UnaryExpr>(expression));
    case ExprKind::Binary:
        return chooseBinary(as<BinaryExpr>(expression));
    case ExprKind::Table:
        return chooseTable(as<TableExpr>(expression));
    case ExprKind::Field:
        return chooseField(as<FieldExpr>(expression));
    case ExprKind::Index:
        return chooseElement(as<IndexExpr>(expression));
    case ExprKind::Call:
        return chooseCall(as<CallExpr>(expression));
    case ExprKind::Function:
        return &kEvaluatorOf<Computed<FunctionExpr, evaluateFunction>>;
    case ExprKind::Chain:
        return &kEvaluatorOf<Computed<ChainExpr, evaluateChain>>;
    }
    failRuntime(expression.line, "unsupported expression");
}

} // namespace korvel::lua
