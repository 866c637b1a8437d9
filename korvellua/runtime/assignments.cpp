// Assignments. Every value is evaluated before any part of a target is.
#include "korvellua/runtime/calls.h"
#include "korvellua/runtime/concatenation.h"
#include "korvellua/runtime/indexing.h"
#include "korvellua/runtime/operands.h"
#include "korvellua/runtime/operators.h"
#include "korvellua/runtime/statements.h"

namespace korvel::lua {
namespace {

[[gnu::always_inline]] inline void writeLocal(const AssignTarget& target, Value&& value, Environment* env) {
    localSlot(target, env) = std::move(value);
}

// A local of the environment at hand.
[[gnu::always_inline]] inline void writeFrameLocal(const AssignTarget& target, Value&& value,
                                                   Environment* env) {
    env->slots[target.localSlot] = std::move(value);
}

void writeGlobal(const AssignTarget& target, Value&& value, Environment* env) {
    env->interpreter.setGlobalValue(target.globalSlot, std::move(value));
}

[[noreturn, gnu::cold]] void failAssignInto(const AssignTarget& target, const Value& object) {
    failRuntime(target.line, "attempt to assign into a ", describeValueType(object), " value");
}

template <typename Object>
[[gnu::always_inline]] inline Table& targetTable(const AssignTarget& target, Environment* env,
                                                 Value& temporary) {
    const Value& object = Object::borrow(*target.object, env, temporary);
    if (!object.isTable()) [[unlikely]] {
        failAssignInto(target, object);
    }
    return object.table();
}

template <typename Object>
[[gnu::always_inline]] inline void writeField(const AssignTarget& target, Value&& value, Environment* env) {
    Value temporary;
    tableSetByKey(targetTable<Object>(target, env, temporary), target.constantKey, std::move(value));
}

template <typename Object, typename Key>
[[gnu::always_inline]] inline void writeElement(const AssignTarget& target, Value&& value, Environment* env) {
    Value objectTemporary;
    Value keyTemporary;
    Table& table = targetTable<Object>(target, env, objectTemporary);
    const Value& key = Key::borrow(*target.key, env, keyTemporary);
    if (key.isInteger()) [[likely]] {
        tableSetByKey(table, key.integer(), std::move(value));
    } else {
        tableSetByKey(table, requireTableKey(key, target.line), std::move(value));
    }
}

template <Writer* kWrite>
using WriterIs = std::integral_constant<Writer*, kWrite>;

// Calls `choose` with the writer that suits the target, and returns its choice.
template <typename Choose>
auto forWriter(const AssignTarget& target, Choose choose) {
    if (target.kind == AssignTargetKind::Name) {
        return target.isGlobal ? choose(WriterIs<writeGlobal>()) : choose(WriterIs<writeLocal>());
    }
    const auto withForms = [&]<typename Object, typename Key>(Object, Key) {
        return choose(WriterIs<writeElement<Object, Key>>());
    };
    const auto otherwise = [&] {
        return forObject(*target.object, target.key.get(), [&]<typename Object>(Object) {
            if (target.kind == AssignTargetKind::Field) {
                return choose(WriterIs<writeField<Object>>());
            }
            return forValue(*target.key, [&]<typename Key>(Key) { return withForms(Object(), Key()); });
        });
    };
    if (target.kind == AssignTargetKind::Field) {
        return otherwise();
    }
    return forNestedElement(*target.object, *target.key, withForms, otherwise);
}

void writeChosen(const AssignTarget& target, Value&& value, Environment* env) {
    assignTarget(target, std::move(value), env);
}

// The writers that a single assignment makes part of its routine: those of a variable, and of a field or an
// element of a local table. Any other target is written by the writer chosen for it.
template <typename Choose>
auto forInlineWriter(const AssignTarget& target, Choose choose) {
    if (target.kind == AssignTargetKind::Name) {
        if (!target.isGlobal && target.localDepth == 0) {
            return choose(WriterIs<writeFrameLocal>());
        }
        return target.isGlobal ? choose(WriterIs<writeGlobal>()) : choose(WriterIs<writeLocal>());
    }
    const Expr& object = *target.object;
    const bool localTable =
        !(target.key && target.key->mayCall) && object.kind == ExprKind::Variable && isLocalVariable(object);
    if (!localTable) {
        return choose(WriterIs<writeChosen>());
    }
    if (target.kind == AssignTargetKind::Field) {
        return choose(WriterIs<writeField<LocalOperand>>());
    }
    return forValue(*target.key, [&]<typename Key>(Key) {
        if constexpr (std::is_same_v<Key, AnyOperand>) {
            return choose(WriterIs<writeChosen>());
        } else {
            return choose(WriterIs<writeElement<LocalOperand, Key>>());
        }
    });
}

// The target's writer is part of the routine, so that a statement such as `t[i] = x` is one call.
template <typename Source, Writer* kWrite>
Flow assignOne(const Stmt& statement, Environment* env, ValueList&) {
    const auto& assignment = as<AssignmentStmt>(statement);
    kWrite(assignment.targets.front(), Source::value(*assignment.values.front(), env), env);
    return Flow::Normal;
}

Flow assignMany(const Stmt& statement, Environment* env, ValueList&) {
    const auto& assignment = as<AssignmentStmt>(statement);
    SmallValueStore<Environment::kInlineSlots> values;
    evaluateExpressionList(assignment.values, env, values);
    values.resize(static_cast<uint32_t>(assignment.targets.size()));
    Value* next = values.begin();
    for (const AssignTarget& target : assignment.targets) {
        assignTarget(target, std::move(*next++), env);
    }
    return Flow::Normal;
}

// As many values as targets, as in `a, b = b, a`: each value is one, whatever its kind, so they need no list.
// Where the targets are all of one form, as in `i, j = i + 1, j - 1` or `t[i], t[j] = t[j], t[i]`, their
// writer is part of the routine.
template <size_t kCount, Writer* kWrite = writeChosen>
Flow assignEach(const Stmt& statement, Environment* env, ValueList&) {
    const auto& assignment = as<AssignmentStmt>(statement);
    const ExprPtr* const sources = assignment.values.begin();
    const AssignTarget* const targets = assignment.targets.begin();
    // Spelled out rather than looped, so that each value is made in its place.
    [&]<size_t... kIndex>(std::index_sequence<kIndex...>) {
        Value values[] = {evaluateExpression(*sources[kIndex], env)...};
        (kWrite(targets[kIndex], std::move(values[kIndex]), env), ...);
    }
    (std::make_index_sequence<kCount>());
    return Flow::Normal;
}

// Arithmetic on a local, as the usual `i = i + 1` has, made part of the routine of an assignment to a local;
// both locals are of the environment at hand. The local, and a local, a literal or an element on the right,
// are read on the spot.
template <TokenKind op, typename Left, typename Right>
struct InlineArithmetic {
    [[gnu::always_inline]] static Value value(const Expr& node, Environment* env) {
        const auto& arithmetic = as<BinaryExpr>(node);
        const Number left = Left::number(*arithmetic.left, env);
        const Number right = Right::number(*arithmetic.right, env);
        return applyArithmetic<op>(left, right, arithmetic.line);
    }
};

// An element of a local table at a local of the environment at hand, as `t[i]` in `sum = sum + t[i]`, which
// such arithmetic reads on the spot.
bool isElementAtFrameLocal(const Expr& operand) {
    if (operand.kind != ExprKind::Index) {
        return false;
    }
    const auto& element = as<IndexExpr>(operand);
    return isLocalVariable(*element.object) && isFrameLocal(*element.key);
}

// Calls `choose` with the form of such arithmetic, or returns null where the value is none.
template <typename Choose>
Executor* forInlineArithmetic(const Expr& value, Choose choose) {
    if (!isArithmetic(value) || !isFrameLocal(*as<BinaryExpr>(value).left)) {
        return nullptr;
    }
    const auto& arithmetic = as<BinaryExpr>(value);
    const auto withOperator = [&]<TokenKind op>(std::integral_constant<TokenKind, op>) -> Executor* {
        const Expr& right = *arithmetic.right;
        const auto withRight = [&]<typename Right>(Right) -> Executor* {
            return choose(InlineArithmetic<op, FrameLocalOperand, Right>());
        };
        if (isElementAtFrameLocal(right)) {
            return withRight(Stored<IndexExpr, findElement<LocalOperand, FrameLocalOperand>>());
        }
        return forNearOperand(right, withRight, [&] { return forOperand<true>(right, withRight); });
    };
    switch (arithmetic.op) {
    case TokenKind::Plus:
        return withOperator(std::integral_constant<TokenKind, TokenKind::Plus>());
    case TokenKind::Minus:
        return withOperator(std::integral_constant<TokenKind, TokenKind::Minus>());
    case TokenKind::Star:
        return withOperator(std::integral_constant<TokenKind, TokenKind::Star>());
    default:
        return nullptr;
    }
}

template <size_t kCount>
Executor* chooseAssignEach(const AssignmentStmt& assignment) {
    const auto writerOf = [](const AssignTarget& target) {
        return forInlineWriter(target, []<Writer * kWrite>(WriterIs<kWrite>) { return kWrite; });
    };
    Writer* const first = writerOf(assignment.targets.front());
    const bool allAlike = std::all_of(assignment.targets.begin(), assignment.targets.end(),
                                      [&](const AssignTarget& target) { return writerOf(target) == first; });
    if (!allAlike) {
        return assignEach<kCount>;
    }
    return forInlineWriter(assignment.targets.front(), []<Writer * kWrite>(WriterIs<kWrite>) -> Executor* {
        return assignEach<kCount, kWrite>;
    });
}

// The target lets go of its old string before the operands are joined, so `s = s .. x` appends in place.
// Where the last operand reads the target, as in `s = x .. s`, its bytes may stay in place too, with the
// others put in front of them.
template <bool kEndsWithTarget>
kv::string joinInPlaceOf(Value* old, Concatenation& operands) {
    if (old && old->isString()) {
        old->takeString();
    }
    return kEndsWithTarget ? operands.join(operands.end()[-1]) : operands.join();
}

template <bool kEndsWithTarget>
Flow assignConcatenation(const Stmt& statement, Environment* env, ValueList&) {
    const auto& assignment = as<AssignmentStmt>(statement);
    const AssignTarget& target = assignment.targets.front();
    Concatenation operands(as<BinaryExpr>(*assignment.values.front()), env);
    if (target.kind == AssignTargetKind::Name) {
        Value& variable =
            target.isGlobal ? env->interpreter.globalValue(target.globalSlot) : localSlot(target, env);
        variable = joinInPlaceOf<kEndsWithTarget>(&variable, operands);
        return Flow::Normal;
    }
    Value object;
    Table& table = targetTable<CopiedOperand>(target, env, object);
    const TableKey key = target.key ? requireTableKey(evaluateExpression(*target.key, env), target.line)
                                    : target.constantKey.key;
    tableSetByKey(table, key, joinInPlaceOf<false>(tableFind(table, key), operands));
    return Flow::Normal;
}

// Whether a concatenation assigned to a variable ends with that variable.
bool endsWithTarget(const Expr& concatenation, const AssignTarget& target) {
    const Expr* last = &concatenation;
    while (isConcatenation(*last)) {
        last = as<BinaryExpr>(*last).right.get();
    }
    if (target.kind != AssignTargetKind::Name || last->kind != ExprKind::Variable) {
        return false;
    }
    const auto& variable = as<VariableExpr>(*last);
    return target.isGlobal
               ? variable.isGlobal && variable.globalSlot == target.globalSlot
               : variable.localDepth == target.localDepth && variable.localSlot == target.localSlot;
}

} // namespace

Executor* chooseAssignment(const AssignmentStmt& assignment) {
    const size_t count = assignment.targets.size();
    if (count != assignment.values.size() || count > 3) {
        return assignMany;
    }
    if (count == 2 || count == 3) {
        return count == 2 ? chooseAssignEach<2>(assignment) : chooseAssignEach<3>(assignment);
    }
    const Expr& value = *assignment.values.front();
    const AssignTarget& target = assignment.targets.front();
    if (isConcatenation(value)) {
        return endsWithTarget(value, target) ? assignConcatenation<true> : assignConcatenation<false>;
    }
    if (target.kind == AssignTargetKind::Name && !target.isGlobal && target.localDepth == 0) {
        const auto toLocal = []<typename Source>(Source) -> Executor* {
            return assignOne<Source, writeFrameLocal>;
        };
        if (Executor* const inPlace = forInlineArithmetic(value, toLocal)) {
            return inPlace;
        }
        if (Executor* const inPlace =
                forLocalTableRead(value, toLocal, [] { return static_cast<Executor*>(nullptr); })) {
            return inPlace;
        }
    }
    return forValue(value, [&]<typename Source>(Source) {
        return forInlineWriter(
            assignment.targets.front(),
            []<Writer * kWrite>(WriterIs<kWrite>) -> Executor* { return assignOne<Source, kWrite>; });
    });
}

Writer* chooseWriter(const AssignTarget& target) {
    return forWriter(target, []<Writer * kWrite>(WriterIs<kWrite>) { return kWrite; });
}

} // namespace korvel::lua
