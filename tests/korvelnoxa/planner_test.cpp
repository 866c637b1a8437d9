// The machine runs steps that it has planned from the instructions. Here random programs, well-formed or
// not, also run on a model that takes each instruction literally, and the two must agree.
#include "korvelnoxa/frontend/bytecode_file.h"
#include "korvelnoxa/runtime/indexing.h"
#include "korvelnoxa/runtime/interpreter.h"
#include "korvelnoxa/runtime/operators.h"
#include "tests/korvelnoxa/support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace korvel::ruby {
namespace {

using enum OpCode;
using Values = std::vector<RubyValue>;
using Variables = std::map<std::string, RubyValue>;

// Generated code uses these names as parameter, local and global, and describe() reports the
// globals after a run.
const char* const kVariables[] = {"p", "x", "y"};

// Has no base class, so the handler for script errors does not take it for one.
struct TakesTooLong {};

// Carries out one instruction at a time with a separate stack and variables per call. Operators
// and library calls go through the machine's own functions, so a difference from the machine
// points to the order, the stack, the variables or the lines, and not to arithmetic.
class Model {
public:
    // The copy is held by a shared pointer because function handles made while running refer to
    // the program.
    explicit Model(const Program& program) : program(kv::make_shared<Program>(program)) {
        // These are the library functions that the generator calls. They are ordinary entries in
        // globals, so a script can replace len here as it can on the machine.
        for (const char* name : {"len", "table_insert", "table_set", "to_s"}) {
            library.getGlobal(name, globals[name]);
        }
    }

    RubyValue run(int index, const Values& args) {
        const CompiledFunction& function = program->functions[index];
        requireArity(*program, function, args.size());
        Frame frame = {.isMain = index == kMainFunction};
        if (!args.empty()) {
            // Generated functions have at most this one parameter, and main is run without
            // arguments.
            frame.locals["p"] = args[0];
        }
        while (frame.next < function.instructions.size()) {
            // The budget belongs to the model and not to the frame, so it bounds recursion as well
            // as loops.
            if (--fuel < 0) {
                throw TakesTooLong();
            }
            // The position moves on before the instruction runs, so a jump can simply overwrite
            // it.
            const Instruction& instruction = function.instructions[frame.next++];
            line = instruction.line;
            if (instruction.op == Return) {
                // Return gives the top of the stack, or nil if there is none. Running off the end
                // instead gives the value last popped, even if the stack is not empty.
                return frame.stack.empty() ? RubyValue() : frame.stack.back();
            }
            execute(instruction, frame);
        }
        return frame.latest;
    }

    Variables globals;

private:
    struct Frame {
        bool isMain;
        size_t next = 0;
        Values stack = {};
        Variables locals = {};
        RubyValue latest = {};
    };

    Values pop(Frame& frame, size_t count, const char* message = "stack underflow") {
        if (frame.stack.size() < count) {
            runtimeError(*program, line, message);
        }
        // The values keep the order in which they were pushed, so the callable comes before its
        // arguments and the left operand before the right.
        const Values popped(frame.stack.end() - count, frame.stack.end());
        frame.stack.resize(frame.stack.size() - count);
        return popped;
    }

    void execute(const Instruction& instruction, Frame& frame) {
        // Constants are indexed without a check. That holds because a damaged program contains
        // only compiled instructions and jumps within the function, and constants belong to the
        // whole program.
        const int a = instruction.a;
        switch (instruction.op) {
        case LoadConst:
            return frame.stack.push_back(program->constants[a]);
        case LoadName:
            return frame.stack.push_back(load(program->constants[a].asString(), frame));
        case StoreName:
            // The value goes back on the stack, because an assignment is itself an expression. An
            // empty stack fails before the variable is touched.
            frame.stack.push_back(pop(frame, 1, "assignment requires a value")[0]);
            (frame.isMain ? globals : frame.locals)[text(program->constants[a].asString())] =
                frame.stack.back();
            return;
        case DefineFunction:
            // Definitions go to the globals even from inside a function, unlike assignments.
            globals[text(program->constants[a].asString())] = makeFunctionValue(
                makeScriptFunction(program->constants[a].asString(), instruction.b, program));
            return;
        case Pop:
            frame.latest = pop(frame, 1)[0];
            return;
        case Jump:
        case JumpIfFalse:
            // Only JumpIfFalse pops, as the first test is false for Jump and ends the condition
            // there. A true value keeps the next position; every other case goes to a.
            frame.next = instruction.op == JumpIfFalse && pop(frame, 1)[0].isTruthy() ? frame.next : a;
            return;
        case Call:
            return frame.stack.push_back(call(pop(frame, a + 1, "call stack is incomplete")));
        case MakeArray: {
            const Values elements = pop(frame, a, "array literal is missing values");
            return frame.stack.push_back(RubyValue::Array(elements.data(), elements.data() + a));
        }
        default:
            // With one operand, front and back are the same value, so unary operations pass
            // through the same call.
            const Values operands = pop(frame, instruction.op == Neg || instruction.op == Not ? 1 : 2);
            frame.stack.push_back(apply(instruction.op, operands.front(), operands.back()));
            // Large results cost extra: one of 260 characters takes 2 more units, one below 100
            // none. This ends programs whose values keep growing long before 400 instructions have
            // run.
            fuel -= static_cast<int>(frame.stack.back().toString().size() / 100);
        }
    }

    RubyValue load(const kv::string& name, const Frame& frame) const {
        for (const Variables* scope : {&frame.locals, &globals}) {
            // Locals hide globals. The test is for presence, so a variable that holds nil is found
            // and raises no error.
            if (scope->contains(text(name))) {
                return scope->at(text(name));
            }
        }
        runtimeError(*program, line, kv::concat({"undefined variable or function '", name, "'"}));
    }

    RubyValue call(const Values& values) {
        const RubyFunctionHandle* handle = handleOf(values[0]);
        // Script functions run on the model again, so their bodies are taken literally too.
        // Builtins and values that cannot be called go to the machine's code, which also words the
        // error.
        if (handle && !handle->native) {
            return run(handle->functionIndex, {values.begin() + 1, values.end()});
        }
        return library.callValue(program, values[0], values.data() + 1, values.size() - 1, line);
    }

    RubyValue apply(OpCode op, const RubyValue& a, const RubyValue& b) const {
        switch (op) {
        case Add:
            return addValues(a, b, *program, line);
        case Sub:
            return subtractValues(a, b, *program, line);
        case Neg:
            return negateValue(a, *program, line);
        case Not:
            return !a.isTruthy();
        case Eq:
        case Ne:
            // For Ne the right side is false, so the result is the opposite of equality.
            return valuesEqual(a, b) == (op == Eq);
        case And:
            // Both operands have been evaluated before this point, and the result is a boolean and
            // not one of the operands.
            return a.isTruthy() && b.isTruthy();
        case Or:
            return a.isTruthy() || b.isTruthy();
        case Index:
            return getElement(a, b, *program, line);
        default:
            // Generated programs have no multiplication or division, so what is left here are the
            // order comparisons.
            return compareOrdered(a, b, op, *program, line);
        }
    }

    const kv::shared_ptr<Program> program;
    RubyVM vm;
    // Declared after vm, whose address it stores as the owner handed to natives.
    struct Library : RubyVM::Impl {
        explicit Library(RubyVM& vm) { owner = &vm; }
    } library{vm};
    int fuel = 400;
    uint32_t line = 0;
};

// Writes a script, and then damages its instructions a little.
class Generator {
public:
    // The seed alone decides the program, so the number printed with a failure rebuilds it in the
    // same build.
    explicit Generator(unsigned seed) : random(seed) {}

    Program program() {
        std::string source = "def f(p)\n" + block(2) + "end\ndef g(p)\n" + block(2) + "end\n";
        // x may be a number, an array or a long string, and y may share x's value, hold a number
        // or not be set at all. The same expression therefore meets different kinds, shared
        // containers and missing names.
        source += "p = 1; x = " + pick({"2", "[3]", "'" + std::string(130, 's') + "'"}) +
                  pick({"\n", "; y = x\n", "; y = 4\n"});
        source += block(2) + pick({"", "f(x)", "[g(2), f(y)]"});
        Program program = deserializeProgram(RubyVM().compileScript(source.c_str(), "t"));
        // Makes zero to three changes, so some programs stay as compiled.
        for (size_t count = below(4); count > 0; --count) {
            damage(program.functions[below(program.functions.size())].instructions);
        }
        // One step may carry out several instructions, and each must still report its own line.
        for (CompiledFunction& function : program.functions) {
            for (Instruction& instruction : function.instructions) {
                // About a quarter of the instructions move down one line, so neighbours from the
                // same source line can be told apart in an error.
                instruction.line += below(4) == 0;
            }
        }
        return program;
    }

private:
    // The bound must not be 0, as the remainder would be undefined; damage() returns early on an
    // empty list for this reason.
    size_t below(size_t bound) { return random() % bound; }
    std::string pick(std::initializer_list<std::string> choices) {
        // The whole list is built before the choice is made, so a variable() inside it draws a
        // random number even when another entry is picked.
        return choices.begin()[below(choices.size())];
    }
    std::string variable() { return kVariables[below(std::size(kVariables))]; }

    std::string expression(int depth) {
        // Depth 0 gives a leaf, which ends the recursion. Otherwise 0 and 1 give a leaf and the
        // default covers 5 to 7, so three in eight expressions are additions.
        switch (depth == 0 ? 0 : below(8)) {
        case 0:
        case 1:
            return below(4) > 0 ? variable() : pick({"0", "1", "1.5", "false", "'s'", "[]"});
        case 2:
            // Each prefix opens exactly one parenthesis, which the end of the expression closes.
            return pick({"f(", "g(", "to_s(", "len('' + ", "not (", "[0][0] - (", "-("}) +
                   expression(depth - 1) + ")";
        case 3:
            if (below(3) == 0) {
                return variable() + pick({"[0]", "[p]"}) + "[" + variable() + "]";
            }
            return "[" + expression(depth - 1) + ", " + expression(depth - 1) +
                   pick({"]", "][0]", "][1]", "][0][0]", "][1][" + variable() + "]"});
        case 4:
            return "(" + expression(depth - 1) + pick({" < ", " >= ", " == ", " != ", " and ", " or "}) +
                   expression(depth - 1) + ")";
        default:
            return expression(depth - 1) + " + " + expression(depth - 1);
        }
    }

    std::string statement(int depth) {
        // Cases 5 to 7 contain blocks of their own and cannot be drawn at depth 0, so nesting
        // stops there. Cases 2 to 4 fall to the assignment.
        switch (below(depth == 0 ? 5 : 8)) {
        case 0:
            return pick({"", "", "return "}) + expression(2);
        case 1:
            // One in four of these is a definition, which can turn x into a function or replace f
            // or len in the middle of a run.
            return below(4) > 0
                       ? pick({"table_insert([", "table_set([], 1, ["}) + variable() + pick({"], 1)", "])"})
                       : "def " + pick({"x", "f", "len"}) + "(p) p end";
        case 5:
        case 6:
            // Without the else, the second block simply continues the first branch.
            return "if " + expression(2) + "\n" + block(depth - 1) + pick({"", "else\n"}) + block(depth - 1) +
                   "end";
        case 7:
            // Nested loops share n: the outer sets it to 1, the inner leaves it at 2, and so the
            // outer stops after one round.
            return "n = 0 while n < 2 n = n + 1\n" + block(depth - 1) + "end";
        default:
            return variable() + " = " + expression(2);
        }
    }

    std::string block(int depth) {
        std::string lines;
        for (size_t count = below(4); count > 0; --count) {
            lines += statement(depth) + "\n";
        }
        return lines;
    }

    void damage(kv::vector<Instruction>& instructions) {
        if (instructions.empty()) {
            return;
        }
        Instruction& victim = instructions[below(instructions.size())];
        // Either copies another instruction over the victim, line included, or turns the victim
        // into a jump. The target may equal the size, which means the end, and may lie behind,
        // which can make an endless loop. Both changes can leave the stack with too many or too
        // few values.
        if (below(2) == 0) {
            victim = instructions[below(instructions.size())];
        } else {
            victim.op = below(2) == 0 ? Jump : JumpIfFalse;
            victim.a = static_cast<int32_t>(below(instructions.size() + 1));
        }
    }

    std::mt19937 random;
};

template <class ReadGlobal>
std::string describe(const RubyResult& result, ReadGlobal read) {
    std::string description = shown(result);
    // The variables are added even after an error, so assignments made before the failure must
    // agree too.
    for (const char* name : kVariables) {
        description += " | " + text(read(name).toString());
    }
    return description;
}

std::optional<std::string> outcomeOnModel(const Program& program) {
    Model model(program);
    RubyResult result;
    try {
        result = {true, model.run(kMainFunction, {}), {}};
    } catch (const kv::exception& error) {
        result = failedResult(error.what());
    } catch (TakesTooLong) {
        // Such a program is not run on the machine, where it might not end.
        return std::nullopt;
    }
    // Reading a missing name from the map creates nil, which matches the value that stays nil on
    // the machine when getGlobal finds nothing.
    return describe(result, [&](const char* name) { return model.globals[name]; });
}

std::string outcomeOnMachine(const Program& program) {
    RubyVM vm;
    return describe(vm.runBytecode(serializeProgram(program)), [&](const char* name) {
        RubyValue value;
        vm.getGlobal(name, value);
        return value;
    });
}

TEST(Planner, ChangesNoValueAndNoError) {
    constexpr unsigned kPrograms = 6000;
    unsigned successes = 0;
    for (unsigned seed = 0; seed < kPrograms; ++seed) {
        const Program program = Generator(seed).program();
        if (const auto expected = outcomeOnModel(program)) {
            // Stops at the first difference, and the seed in the message names the program.
            ASSERT_EQ(outcomeOnMachine(program), *expected) << "seed " << seed;
            successes += !expected->starts_with("! ");
        }
    }
    // Two programs that fail alike show little, so more than 1200 of the 6000 must finish without
    // an error. Those cut off by the model do not count.
    EXPECT_GT(successes, kPrograms / 5) << "too few programs run to their end to show anything";
}

} // namespace
} // namespace korvel::ruby
