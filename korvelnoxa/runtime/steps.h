// The form in which the stack machine runs a function. Between one jump and the next it is known how far
// each instruction lies above the stack pointer, so the pointer need not move, and a load need not happen
// until its value is used: "LoadName, LoadConst, Add, StoreName, Pop" becomes one step that names both its
// operands and its result. Only a hand-made image carries values across a jump, or pops what it never
// pushed; there the steps PushStack and PopStack move the pointer after all.
#pragma once

#include "korvelnoxa/korvelnoxa.h"

#include <cstdint>

namespace korvel::ruby {

enum class Space : uint8_t { Local, Stack, Constant, Global };

constexpr size_t kSpaceCount = 4;

// Where a step finds or leaves a value. A step uses up the operands that it finds on the stack.
struct Operand {
    // The stack's places are counted from the start of the frame, like the locals, and so begin at the
    // plan's `stackFloor`.
    static Operand at(Space space, size_t index) {
        return {static_cast<uint32_t>(index * sizeof(RubyValue)), space};
    }

    bool isOnStack() const { return space == Space::Stack; }
    bool operator==(const Operand&) const = default;

    uint32_t offset = 0; // in bytes from the start of the space
    Space space = Space::Local;
};

enum class StepKind : uint8_t {
    Copy,     // result = left
    Clear,    // result = nil
    Unassign, // marks the local `result` as not yet assigned in this call

    // The instruction `index` as it stands, for a name that is not sure to have a value.
    LoadName,  // result = the name's value
    LoadLocal, // the same for the name of the local `left`, read straight from there once it is assigned
    StoreName, // the global = left
    DefineFunction,

    // result = left (operator) right
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Neg,
    Not,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    And,
    Or,
    Index,
    IndexTwice, // result = left[right][the one value at `operands`], the second indexing on line `count`

    MakeArray,  // result = an array of the `count` stack values from right on
    Call,       // result = left called with the `count` stack values from right on
    CallNative, // result = left, most likely a native, called with the `count` values at `operands`
    // The same, where left is a global that held the library's table_set, len or table_insert.
    CallTableSet,
    CallLen,
    CallInsert,
    Return, // leaves the function with left; `count` is the plan's stackFloor

    Jump, // goes on at onTrue
    // Go on at onTrue or onFalse, by the truth of left or of left (operator) right.
    Branch,
    BranchEq,
    BranchLt,
    BranchLe,
    BranchGt,
    BranchGe,
    BranchAnd,
    BranchOr,

    // The same as the kinds without "Integer", where right is a constant integer, which `integer` holds.
    AddInteger,
    SubInteger,
    MulInteger,
    ModInteger, // never by zero
    BranchEqInteger,
    BranchLtInteger,
    BranchLeInteger,
    BranchGtInteger,
    BranchGeInteger,

    // AddInteger, SubInteger, ModInteger, Add and Sub, where the next step is a comparison and branch on
    // this step's result. When the result is an integer and so is the next step's right operand, this
    // step makes the comparison itself and goes on where the next one would have; `count` holds the
    // outcomes for which the comparison holds, as a set of `Outcome`s.
    AddIntegerAndTest,
    SubIntegerAndTest,
    ModIntegerAndTest,
    AddAndTest,
    SubAndTest,

    // Eq or Ne, and Lt, Le, Gt or Ge, where the next step is an And, Or, BranchAnd or BranchOr whose right
    // operand is this step's result. This step makes the next one's combination as well, and goes on where
    // that would have; the next step stays where it is, for whatever jumps to it. For the first, `count`
    // is 1 where the test is Ne; for the second, it holds the operator's `OpCode`.
    EqualityAndLogic,
    OrderAndLogic,

    // The same as the kinds without "InFrame", where the function's stack pointer never moves and the
    // operands that the step reads or sets lie among the locals and on the stack. That leaves out `operands`,
    // and the right operand of the comparison that a step ending in one makes.
    AddInFrame,
    SubInFrame,
    MulInFrame,
    IndexInFrame,
    IndexTwiceInFrame,
    ReturnInFrame,
    BranchInFrame,
    BranchLtInFrame,
    AddIntegerInFrame,
    SubIntegerInFrame,
    MulIntegerInFrame,
    ModIntegerInFrame,
    BranchEqIntegerInFrame,
    BranchLtIntegerInFrame,
    AddAndTestInFrame,

    PushStack, // moves the stack pointer up past `count` values
    PopStack,  // moves it down by `count` values; too few are the error `message`, or else read as nil
    Fail,      // raises the error `message`
    Stop,      // ends the machine's run
};

// How one integer compares with another.
enum Outcome : uint32_t { kLess = 1, kEqual = 2, kGreater = 4 };

// What the arguments of a native call allow, as a set: a library builtin may read them where they lie
// unless there are too many; those on the stack are used up after it.
enum ArgumentTrait : uint8_t { kReadableInPlace = 1, kTakenFromStack = 2 };

struct Step {
    StepKind kind;
    bool latestIsDead = false;  // the latest popped value can no longer become the function's result
    bool feedsAdd = false;      // the result is the left operand of a later Add
    uint8_t argumentTraits = 0; // of a native call, as a set of `ArgumentTrait`s
    uint32_t line = 0;
    Operand result = {};
    Operand left = {};
    Operand right = {};
    uint32_t count = 0;
    uint32_t index = 0;
    mutable uint32_t fieldPosition = 0; // where the string key that this step last looked up lay in its map
    const char* message = nullptr;
    const Operand* operands = nullptr;
    const Step* onTrue = nullptr;
    const Step* onFalse = nullptr;
    long long integer = 0;
};

constexpr uint32_t kNoDirectEntry = UINT32_MAX;

// A frame holds the locals, then the latest popped value, then the operand stack.
struct StepPlan {
    Operand latest() const { return Operand::at(Space::Local, stackFloor - 1); }
    Operand onStack(size_t position) const { return Operand::at(Space::Stack, stackFloor + position); }

    const Step* entry = nullptr;
    uint32_t stackFloor = 0; // where the operand stack starts in the frame
    uint32_t stackRoom = 0;  // how many values a step may find or leave above the stack pointer
    size_t frameSize = 0;    // the two together
    // A call with this many arguments may go straight into a frame of this plan, wherever the frame fits.
    uint32_t directArity = kNoDirectEntry;
    kv::vector<Step> steps;
    kv::vector<Operand> listedOperands;
};

} // namespace korvel::ruby
