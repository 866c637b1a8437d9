#include "korvelscript/frontend/bytecode_run.h"
#include "korvelscript/frontend/loops.h"
#include "korvelscript/runtime/call_guards.h"
#include "runtime/support/guards.h"

Variable KorvelScript::runBytecode(const BytecodeProgram& program) {
    return runBytecodeProgram(linkProgram(program));
}

Variable KorvelScript::runBytecodeProgram(const ProgramPtr& program) {
    enterScript(*this, *program);
    const kv::ScopeExit leave([&] { leaveScript(*this, *program); });
    BlockSignal signal = BlockSignal::None;
    Variable result = executeBytecodeChunk(program, 0, signal);
    require(signal != BlockSignal::Break, kStrayBreak);
    return shouldAbortForSoftRaisedError() ? Variable() : result;
}

Variable KorvelScript::executeBytecodeChunk(const ProgramPtr& program, uint32_t chunk, BlockSignal& signal) {
    Variable result;
    BytecodeRun run(*this, program, result);
    const LinkedChunk& body = run.chunkAt(chunk);
    try {
        signal = run.runChunk(body);
    } catch (const kv::exception& error) {
        rethrowAsReport(error, firstTokenOf(run.lastFetched()));
    }
    return result;
}

BlockSignal BytecodeRun::runChunk(const LinkedChunk& chunk) {
    clearResult(result);
    const LocalScopeGuard scope(script.scopes, chunk.needsLocalScope);
    for (const Instruction& instruction : chunk.instructions) {
        if (script.shouldAbortForSoftRaisedError()) {
            break;
        }
        const CoroutineTurnGuard turn(script);
        if (const BlockSignal signal = runInstruction(instruction); signal != BlockSignal::None) {
            return signal;
        }
    }
    return BlockSignal::None;
}

// An opcode that is none of these does nothing.
[[gnu::always_inline]] inline BlockSignal BytecodeRun::runInstruction(const Instruction& instruction) {
    const uint32_t operand = instruction.operand;
    switch (instruction.opcode) {
    case BytecodeOp::Line:
        executeSimpleStatement(script, fetch(operand), result);
        break;
    case BytecodeOp::FastAssign:
        executeFastAssign(script, fetch(operand).assignment, result);
        break;
    case BytecodeOp::If:
        return runIf(recordAt(program.ifGroups, operand, "Bytecode if-group index out of range"));
    case BytecodeOp::While:
        return runWhile(recordAt(program.whileLoops, operand, "Bytecode while-loop index out of range"));
    case BytecodeOp::Repeat:
        return runRepeat(recordAt(program.repeatLoops, operand, "Bytecode repeat-loop index out of range"));
    case BytecodeOp::NumericFor:
        return runNumericFor(
            recordAt(program.numericForLoops, operand, "Bytecode numeric-for index out of range"));
    case BytecodeOp::GenericFor:
        return runGenericFor(
            recordAt(program.genericForLoops, operand, "Bytecode generic-for index out of range"));
    case BytecodeOp::FunctionDecl:
        return runFunctionDeclaration(
            recordAt(program.functionDecls, operand, "Bytecode function-declaration index out of range"));
    case BytecodeOp::Return:
        return runReturn(operand);
    case BytecodeOp::Break:
        return runBreak(operand);
    }
    return BlockSignal::None;
}

[[gnu::noinline]] BlockSignal BytecodeRun::runWhile(const BytecodeWhileLoop& loop) {
    const Body body = bodyAt(loop.bodyChunk);
    return runWhileLoop(
        script, [&]() -> const Statement& { return fetch(loop.lineIndex); }, [&] { return runBody(body); });
}

[[gnu::noinline]] BlockSignal BytecodeRun::runRepeat(const BytecodeRepeatLoop& loop) {
    const Body body = bodyAt(loop.bodyChunk);
    return runRepeatLoop(
        script, [&]() -> const Statement& { return fetch(loop.untilLineIndex); },
        [&] { return runBody(body); });
}

[[gnu::noinline]] BlockSignal BytecodeRun::runNumericFor(const BytecodeForLoop& loop) {
    const Statement& line = fetch(loop.lineIndex);
    const Body body = bodyAt(loop.bodyChunk);
    return ::runNumericFor(script, line, Clauses::Compiled, [&] { return runBody(body); });
}

[[gnu::noinline]] BlockSignal BytecodeRun::runGenericFor(const BytecodeForLoop& loop) {
    const Statement& line = fetch(loop.lineIndex);
    const Body body = bodyAt(loop.bodyChunk);
    LoopVariables read;
    const LoopVariables& variables = loopVariablesOf(script, line, read);
    Iteration iteration;
    evaluateCompiledIterator(script, line, variables.iterator, iteration);
    return ::runGenericFor(script, variables.names, iteration, LoopPass([&] { return runBody(body); }));
}

[[gnu::noinline]] BlockSignal BytecodeRun::runFunctionDeclaration(const BytecodeFunctionDecl& declaration) {
    const CallablePtr callable = kv::make_shared<ScriptCallable>();
    callable->program = owner;
    callable->bodyChunk = declaration.bodyChunk;
    callable->scriptDirectory = declaration.scriptDirectory;
    callable->scriptPath = declaration.scriptPath;
    if (declaration.bodyBegin <= declaration.bodyEnd && declaration.bodyEnd <= program.statements.size()) {
        callable->bodyLines = {owner, declaration.bodyBegin, declaration.bodyEnd};
    }
    declareFunction(script, fetch(declaration.lineIndex), callable);
    return BlockSignal::None;
}

[[gnu::always_inline]] inline BlockSignal BytecodeRun::runReturn(uint32_t line) {
    result = evaluateReturn(script, fetch(line));
    return BlockSignal::Return;
}

BlockSignal BytecodeRun::runBreak(uint32_t line) {
    fetch(line);
    return BlockSignal::Break;
}
