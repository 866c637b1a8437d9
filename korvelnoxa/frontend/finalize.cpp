#include "korvelnoxa/frontend/finalize.h"

#include <utility>

namespace korvel::ruby {
namespace {

struct FastOperator {
    OpCode op;
    FastNode::Kind kind;
    size_t operandCount;
};

constexpr FastOperator kFastOperators[] = {
    {OpCode::Add, FastNode::Kind::Add, 2},         {OpCode::Sub, FastNode::Kind::Subtract, 2},
    {OpCode::Mul, FastNode::Kind::Multiply, 2},    {OpCode::Div, FastNode::Kind::Divide, 2},
    {OpCode::Mod, FastNode::Kind::Modulo, 2},      {OpCode::Neg, FastNode::Kind::Negate, 1},
    {OpCode::Not, FastNode::Kind::Not, 1},         {OpCode::Eq, FastNode::Kind::Equal, 2},
    {OpCode::Ne, FastNode::Kind::NotEqual, 2},     {OpCode::Lt, FastNode::Kind::Less, 2},
    {OpCode::Le, FastNode::Kind::LessEqual, 2},    {OpCode::Gt, FastNode::Kind::Greater, 2},
    {OpCode::Ge, FastNode::Kind::GreaterEqual, 2},
};

// Follows the instructions with a stack of node indices in place of values.
class FastTreeBuilder {
public:
    FastTreeBuilder(const CompiledFunction& function, kv::vector<FastNode>& nodes)
        : function(function), nodes(nodes) {}

    bool add(size_t index) {
        const Instruction& instruction = function.instructions[index];
        FastNode node;
        node.line = instruction.line;
        if (!describe(node, instruction, function.instructionLocalSlots[index])) {
            return false;
        }
        stack.push_back(static_cast<int>(nodes.size()));
        nodes.push_back(std::move(node));
        return true;
    }

    int root() const { return stack.size() == 1 ? stack.back() : kNoNode; }

private:
    bool describe(FastNode& node, const Instruction& instruction, int localSlot) {
        switch (instruction.op) {
        case OpCode::LoadConst:
            node.operand = static_cast<uint32_t>(instruction.a);
            return true;
        case OpCode::LoadName:
            node.source = localSlot == kNoLocalSlot ? FastNode::Source::Global : FastNode::Source::Parameter;
            node.operand = static_cast<uint32_t>(localSlot == kNoLocalSlot ? instruction.a : localSlot);
            return localSlot == kNoLocalSlot || isIndexOf(localSlot, function.params);
        case OpCode::MakeArray:
            return describeArray(node, instruction.a);
        default:
            return describeOperator(node, instruction.op);
        }
    }

    bool describeArray(FastNode& node, int32_t count) {
        if (count < 0 || static_cast<size_t>(count) > stack.size()) {
            return false;
        }
        node.kind = FastNode::Kind::Array;
        node.elements.resize(count);
        while (count > 0) {
            node.elements[--count] = takeChild();
        }
        return true;
    }

    bool describeOperator(FastNode& node, OpCode op) {
        for (const FastOperator& candidate : kFastOperators) {
            if (candidate.op == op && candidate.operandCount <= stack.size()) {
                node.kind = candidate.kind;
                node.right = candidate.operandCount == 2 ? takeChild() : kNoNode;
                node.left = takeChild();
                return true;
            }
        }
        return false;
    }

    int takeChild() {
        const int child = stack.back();
        stack.pop_back();
        return child;
    }

    const CompiledFunction& function;
    kv::vector<FastNode>& nodes;
    kv::vector<int> stack;
};

void forgetDerivedFields(CompiledFunction& function) {
    CompiledFunction fresh;
    fresh.name = std::move(function.name);
    fresh.params = std::move(function.params);
    fresh.instructions = std::move(function.instructions);
    fresh.instructionLocalSlots.resize(fresh.instructions.size(), kNoLocalSlot);
    fresh.instructionGlobalSlots.resize(fresh.instructions.size(), kNoGlobalSlot);
    function = std::move(fresh);
}

// A name that a function assigns anywhere is local throughout that function.
void assignLocalSlots(CompiledFunction& function, const Program& program) {
    for (const kv::string& param : function.params) {
        ensureLocalSlot(function, param);
    }
    for (const Instruction& instruction : function.instructions) {
        const kv::string* name = getStringConstantPtr(program, instruction.a);
        if (instruction.op == OpCode::StoreName && name) {
            ensureLocalSlot(function, *name);
        }
    }
    for (size_t index = 0; index < function.instructions.size(); ++index) {
        const Instruction& instruction = function.instructions[index];
        const kv::string* name = getStringConstantPtr(program, instruction.a);
        if ((instruction.op == OpCode::LoadName || instruction.op == OpCode::StoreName) && name) {
            const auto found = function.localSlots.find(*name);
            function.instructionLocalSlots[index] =
                found == function.localSlots.end() ? kNoLocalSlot : found->second;
        }
    }
}

bool hasSoundLeaves(const kv::vector<FastNode>& nodes, const Program& program) {
    for (const FastNode& node : nodes) {
        const bool sound =
            node.kind != FastNode::Kind::Leaf ||
            (node.source == FastNode::Source::Constant && node.operand < program.constants.size()) ||
            (node.source == FastNode::Source::Global &&
             getStringConstantPtr(program, static_cast<int>(node.operand))) ||
            node.source == FastNode::Source::Parameter;
        if (!sound) {
            return false;
        }
    }
    return true;
}

bool recogniseExpression(CompiledFunction& function, const Program& program, size_t last) {
    kv::vector<FastNode> nodes;
    if (!buildFastExpressionRange(function, program, 0, last, nodes, function.fastRoot)) {
        return false;
    }
    function.fastKind = FastKind::Expression;
    function.fastLeavesSound = hasSoundLeaves(nodes, program);
    function.fastNodes = std::move(nodes);
    return true;
}

constexpr size_t kGuardLength = 6;

// The message of the instructions at `index`, if they are those of: if ... then error("message") end
const kv::string* findGuardMessage(const CompiledFunction& function, const Program& program, size_t index) {
    const Instruction* guard = &function.instructions[index];
    const auto after = static_cast<int32_t>(index + kGuardLength);
    const kv::string* callee = getStringConstantPtr(program, guard[1].a);
    const bool matches = guard[0].op == OpCode::JumpIfFalse && guard[0].a == after &&
                         guard[1].op == OpCode::LoadName && callee && *callee == "error" &&
                         guard[2].op == OpCode::LoadConst && guard[3].op == OpCode::Call && guard[3].a == 1 &&
                         guard[4].op == OpCode::Pop && guard[5].op == OpCode::Jump && guard[5].a == after;
    return matches ? getStringConstantPtr(program, guard[2].a) : nullptr;
}

void recogniseGuardedExpression(CompiledFunction& function, const Program& program, size_t last) {
    size_t guard = 0;
    while (guard < last && !isJump(function.instructions[guard].op)) {
        ++guard;
    }
    const kv::string* message =
        guard + kGuardLength < last ? findGuardMessage(function, program, guard) : nullptr;
    kv::vector<FastNode> nodes;
    int condition = kNoNode;
    if (message && buildFastExpressionRange(function, program, 0, guard, nodes, condition) &&
        buildFastExpressionRange(function, program, guard + kGuardLength, last, nodes, function.fastRoot)) {
        function.fastKind = FastKind::GuardedExpression;
        function.fastNodes = std::move(nodes);
        function.fastConditionRoot = condition;
        function.fastErrorMessage = *message;
    }
}

void chooseFastKind(CompiledFunction& function, const Program& program) {
    if (function.instructions.empty() || function.instructions.back().op != OpCode::Return) {
        return;
    }
    const size_t last = function.instructions.size() - 1;
    if (!recogniseExpression(function, program, last)) {
        recogniseGuardedExpression(function, program, last);
    }
}

} // namespace

void finalizeProgramMetadata(Program& program) {
    for (CompiledFunction& function : program.functions) {
        forgetDerivedFields(function);
        if (&function != &program.functions[kMainFunction]) {
            assignLocalSlots(function, program);
            chooseFastKind(function, program);
        }
    }
}

void ensureLocalSlot(CompiledFunction& function, const kv::string& name) {
    if (!function.localSlots.contains(name)) {
        function.localSlots[name] = static_cast<int>(function.localNames.size());
        function.localNames.push_back(name);
    }
}

bool buildFastExpressionRange(const CompiledFunction& function, const Program&, size_t begin, size_t end,
                              kv::vector<FastNode>& nodes, int& root) {
    FastTreeBuilder builder(function, nodes);
    for (size_t index = begin; index < end; ++index) {
        if (!builder.add(index)) {
            return false;
        }
    }
    if (builder.root() == kNoNode) {
        return false;
    }
    root = builder.root();
    return true;
}

} // namespace korvel::ruby
