// The handlers of the instructions, and the ways into the bytecode executor.
#include "korvelscript/frontend/bytecode_run.h"
#include "korvelscript/frontend/loops.h"
#include "korvelscript/frontend/operators.h"
#include "korvelscript/runtime/call_guards.h"
#include "korvelscript/runtime/name_assignment.h"
#include "runtime/support/guards.h"

#include <iterator>

namespace {

// Whether a loop's body runs inline is decided once, before its first pass, and out of the loop's way.
[[gnu::noinline]] bool loopRunsInline(const BytecodeRun& run, const LinkedChunk& body) {
    return run.runsInline(body);
}

// One pass of a loop.
class BodyPass {
public:
    BodyPass(BytecodeRun& current, const Step& loop)
        : run(current), body(*loop.body), isInline(loopRunsInline(run, body)) {}

    BlockSignal operator()() const { return run.runBody(body, isInline); }

private:
    BytecodeRun& run;
    const LinkedChunk& body;
    bool isInline;
};

BlockSignal doNothing(BytecodeRun&, const Step&) {
    return BlockSignal::None;
}

BlockSignal simpleStatement(BytecodeRun& run, const Step& step) {
    executeSimpleStatement(run.script(), run.fetch(step), run.result);
    return BlockSignal::None;
}

// A line that is an assignment of one of these forms goes straight to the routine of its form.
template <void (*Assign)(KorvelScript&, const Assignment&)>
BlockSignal assignmentStep(BytecodeRun& run, const Step& step) {
    const Assignment& assignment = run.fetch(step).assignment;
    clearResult(run.result);
    Assign(run.script(), assignment);
    return BlockSignal::None;
}

template <void (*Assign)(KorvelScript&, const Assignment&, Variable&)>
BlockSignal pairsStep(BytecodeRun& run, const Step& step) {
    const Assignment& assignment = run.fetch(step).assignment;
    clearResult(run.result);
    Assign(run.script(), assignment, run.result);
    return BlockSignal::None;
}

[[gnu::noinline]] BlockSignal fastAssign(BytecodeRun& run, const Step& step) {
    executeFastAssign(run.evaluator, run.fetch(step).assignment, run.result);
    return BlockSignal::None;
}

// `x = t[k]` and the like, where the value is a path that is no likely scalar.
BlockSignal pathAssign(BytecodeRun& run, const Step& step) {
    const Assignment& assignment = run.fetch(step).assignment;
    clearResult(run.result);
    assignPath(run.script(), assignment);
    return BlockSignal::None;
}

// Any other value that is no likely scalar.
BlockSignal unlikelyScalarAssign(BytecodeRun& run, const Step& step) {
    const Assignment& assignment = run.fetch(step).assignment;
    clearResult(run.result);
    assignUnlikelyScalar(run.script(), assignment);
    return BlockSignal::None;
}

// `x = y`, `x += y` or `x -= y` where y is a variable or a constant. An int that goes into a variable that is
// there and holds an int, as a counter does, is stored with no frame; anything else goes the way above.
BlockSignal fastAssignInPlace(BytecodeRun& run, const Step& step) {
    const Assignment& assignment = run.fetch(step).assignment;
    ScopeStack& scopes = run.script().scopes;
    const Variable& value = scopes.read(*assignment.likelyScalar->inPlace);
    Variable* target = scopes.findAssignable(*assignment.firstName);
    if (!value.isInt() || target == nullptr || !run.result.isNil()) {
        return fastAssign(run, step);
    }
    if (assignment.isPlain() && assignment.scope == ScopeTarget::Default) {
        target->setInt(value.asInt());
    } else if (assignment.operation == '+' && target->isInt()) {
        target->setInt(addInts(target->asInt(), value.asInt()));
    } else if (assignment.operation == '-' && target->isInt()) {
        target->setInt(subtractInts(target->asInt(), value.asInt()));
    } else {
        return fastAssign(run, step);
    }
    return BlockSignal::None;
}

// `x = a + b`, `x = a - b` or `x = a * b` where a and b are variables or constants. Two ints give an int as
// the scalar rule would, which goes into the variable with no frame; anything else goes the way above.
template <Operator Op>
BlockSignal fastAssignOfLeaves(BytecodeRun& run, const Step& step) {
    const Assignment& assignment = run.fetch(step).assignment;
    ScopeStack& scopes = run.script().scopes;
    const Expression& value = *assignment.likelyScalar;
    const Variable& a = scopes.read(*value.left->inPlace);
    const Variable& b = scopes.read(*value.right->inPlace);
    if (!a.isInt() || !b.isInt()) {
        return fastAssign(run, step);
    }
    clearResult(run.result);
    const FastScalarValue sum = applyToInts<Op>(a.asInt(), b.asInt());
    scopes.findOrDeclare(*assignment.firstName, assignment.scope).setInt(sum.intValue());
    return BlockSignal::None;
}

[[gnu::noinline]] BlockSignal takeBranch(BytecodeRun& run, const LinkedChunk& body) {
    return run.runBody(body, run.runsInline(body));
}

BlockSignal elseBranch(BytecodeRun& run, const Step& step) {
    run.fetch(step);
    return takeBranch(run, *step.body);
}

// The branches are tried in a loop, as a chain may be of any length.
BlockSignal conditionalBranch(BytecodeRun& run, const Step& first) {
    const Step* branch = &first;
    do {
        const bool holds = evaluateLineCondition(run.evaluator, run.fetch(*branch), kAfterIfCondition);
        if (run.script().shouldAbortForSoftRaisedError()) {
            return BlockSignal::None;
        }
        if (holds) {
            return takeBranch(run, *branch->body);
        }
        branch = branch->nextBranch;
    } while (branch != nullptr && branch->handler == conditionalBranch);
    return branch != nullptr ? branch->handler(run, *branch) : BlockSignal::None;
}

BlockSignal whileLoop(BytecodeRun& run, const Step& step) {
    return runWhileLoop(
        run.script(), [&]() -> const Statement& { return run.fetch(step); }, BodyPass(run, step));
}

BlockSignal repeatLoop(BytecodeRun& run, const Step& step) {
    return runRepeatLoop(
        run.script(), [&]() -> const Statement& { return run.fetch(step); }, BodyPass(run, step));
}

BlockSignal numericFor(BytecodeRun& run, const Step& step) {
    const Statement& line = run.fetch(step);
    return runNumericFor(run.script(), line, Clauses::Compiled, BodyPass(run, step));
}

BlockSignal genericFor(BytecodeRun& run, const Step& step) {
    const Statement& line = run.fetch(step);
    LoopVariables read;
    const LoopVariables& variables = loopVariablesOf(run.script(), line, read);
    const Iteration iteration = evaluateCompiledIterator(run.script(), line, variables.iterator);
    return runGenericFor(run.script(), variables.names, iteration, BodyPass(run, step));
}

BlockSignal functionDeclaration(BytecodeRun& run, const Step& step) {
    const BytecodeFunctionDecl& declaration = run.program->functionDecls[step.instruction.operand];
    const CallablePtr callable = kv::make_shared<ScriptCallable>();
    callable->program = run.program;
    callable->bodyChunk = &run.program->bytecode.chunkAt(declaration.bodyChunk);
    callable->setLocation(declaration.scriptDirectory, declaration.scriptPath);
    if (declaration.bodyBegin <= declaration.bodyEnd &&
        declaration.bodyEnd <= run.program->statements.size()) {
        callable->bodyLines = {run.program, declaration.bodyBegin, declaration.bodyEnd};
    }
    declareFunction(run.script(), run.fetch(step), callable);
    return BlockSignal::None;
}

BlockSignal returnStatement(BytecodeRun& run, const Step& step) {
    run.result = evaluateReturn(run.script(), run.fetch(step));
    return BlockSignal::Return;
}

BlockSignal breakStatement(BytecodeRun& run, const Step& step) {
    run.fetch(step);
    return BlockSignal::Break;
}

// The handler of a plain assignment whose value is arithmetic on two leaves.
StepHandler ofLeavesHandler(const Assignment& assignment) {
    const Expression& value = *assignment.likelyScalar;
    if (!assignment.isPlain() || value.left == nullptr || value.right == nullptr ||
        value.left->inPlace == nullptr || value.right->inPlace == nullptr) {
        return fastAssign;
    }
    switch (value.op) {
    case Operator::Add:
        return fastAssignOfLeaves<Operator::Add>;
    case Operator::Sub:
        return fastAssignOfLeaves<Operator::Sub>;
    case Operator::Mul:
        return fastAssignOfLeaves<Operator::Mul>;
    default:
        return fastAssign;
    }
}

// By opcode. An `if` needs its own only when it has no branches.
constexpr StepHandler kHandlers[] = {
    simpleStatement, fastAssign, doNothing,           whileLoop,       repeatLoop,
    numericFor,      genericFor, functionDeclaration, returnStatement, breakStatement,
};

} // namespace

StepHandler handlerFor(BytecodeOp opcode) {
    const auto index = static_cast<size_t>(opcode);
    return index < std::size(kHandlers) ? kHandlers[index] : doNothing;
}

// An assignment of a form that the simple statement would only choose again at each pass.
StepHandler lineHandler(const Statement& line) {
    switch (line.assignment.form) {
    case AssignmentForm::Element:
        return isElementOfPlaces(line.assignment) ? assignmentStep<assignElementOfPlaces>
                                                  : assignmentStep<assignElement>;
    case AssignmentForm::NestedElement:
        return isNestedElementOfPlaces(line.assignment) ? assignmentStep<assignNestedElementOfPlaces>
                                                        : assignmentStep<assignNestedElement>;
    case AssignmentForm::NameList:
        return assignmentStep<assignNameList>;
    case AssignmentForm::Pairs:
        return line.assignment.elementsAtHand ? pairsStep<assignPairsAtHand> : pairsStep<assignPairs>;
    default:
        return simpleStatement;
    }
}

StepHandler fastAssignHandler(const Statement& line) {
    const Assignment& assignment = line.assignment;
    if (isPathValue(assignment)) {
        return pathAssign;
    }
    if (assignment.form != AssignmentForm::Name) {
        return fastAssign;
    }
    if (assignment.likelyScalar == nullptr) {
        return unlikelyScalarAssign;
    }
    return assignment.likelyScalar->inPlace != nullptr ? fastAssignInPlace : ofLeavesHandler(assignment);
}

StepHandler branchHandler(bool isElse) {
    return isElse ? elseBranch : conditionalBranch;
}

BlockSignal failStep(BytecodeRun&, const Step& step) {
    throwRuntimeError(step.failure);
}

Variable KorvelScript::runBytecode(const BytecodeProgram& program) {
    return runBytecodeInternal(program);
}

Variable KorvelScript::runBytecodeInternal(const BytecodeProgram& program) {
    return runBytecodeProgram(linkProgram(program));
}

Variable KorvelScript::runBytecodeProgram(const ProgramPtr& program) {
    enterScript(*this, *program);
    const kv::ScopeExit leave([&] { leaveScript(*this, *program); });
    BlockSignal signal = BlockSignal::None;
    Variable result = executeBytecodeChunk(*this, program, program->bytecode.chunkAt(0), signal);
    require(signal != BlockSignal::Break, kStrayBreak);
    return shouldAbortForSoftRaisedError() ? Variable() : result;
}
