// Runs a function that is one pure expression as a tree, with no frame. Nothing in such a tree can change a
// variable, so its leaves are read where they lie.
#include "korvelnoxa/runtime/interpreter.h"
#include "korvelnoxa/runtime/operators.h"

namespace korvel::ruby {
namespace {

// Descending uses the processor's stack at every level, so a larger tree is evaluated from the bottom up.
constexpr size_t kMostNodesToDescend = 200;

int firstChildOf(const FastNode& node) {
    return node.elements.empty() ? node.left : node.elements.front();
}

class TreeEvaluator {
public:
    TreeEvaluator(const RubyVM::Impl& interpreter, const Program& program, const CompiledFunction& function,
                  ValueSpan args)
        : interpreter(interpreter), program(program), nodes(function.fastNodes), args(args) {}

    RubyValue evaluateTree(int root) {
        return nodes.size() <= kMostNodesToDescend ? evaluate(nodes[root]) : evaluateBottomUp(root);
    }

private:
    [[gnu::noinline]] RubyValue evaluateBottomUp(int root) {
        int first = root;
        while (firstChildOf(nodes[first]) != kNoNode) {
            first = firstChildOf(nodes[first]);
        }
        kv::vector<RubyValue> values(nodes.size());
        const kv::ScopedValue<RubyValue*> bottomUp(finished, values.data());
        for (int index = first; index <= root; ++index) {
            values[index] = evaluate(nodes[index]);
        }
        return std::move(values[root]);
    }

    RubyValue child(int index) const {
        return finished ? std::move(finished[index]) : evaluate(nodes[index]);
    }

    [[gnu::flatten, gnu::noinline]] RubyValue evaluate(const FastNode& node) const {
        switch (node.kind) {
        case FastNode::Kind::Leaf:
            return leaf(node);
        case FastNode::Kind::Negate:
            return negateValue(child(node.left), program, node.line);
        case FastNode::Kind::Not:
            return !child(node.left).isTruthy();
        case FastNode::Kind::Array:
            return makeArray(node);
        default:
            return node.kind < FastNode::Kind::Array ? evaluateInfix(node) : RubyValue();
        }
    }

    RubyValue evaluateInfix(const FastNode& node) const {
        RubyValue leftValue;
        RubyValue rightValue;
        const RubyValue& a = operand(node.left, leftValue);
        const RubyValue& b = operand(node.right, rightValue);
        switch (node.kind) {
        case FastNode::Kind::Add:
            if (leftValue.isString() || leftValue.isArray()) {
                return joinValues(std::move(leftValue), b, program, node.line);
            }
            return addValues(a, b, program, node.line);
        case FastNode::Kind::Subtract:
            return subtractValues(a, b, program, node.line);
        case FastNode::Kind::Multiply:
            return multiplyValues(a, b, program, node.line);
        case FastNode::Kind::Divide:
            return divideValues(a, b, program, node.line);
        case FastNode::Kind::Modulo:
            return moduloValues(a, b, program, node.line);
        case FastNode::Kind::Equal:
            return valuesEqual(a, b);
        case FastNode::Kind::NotEqual:
            return !valuesEqual(a, b);
        case FastNode::Kind::Less:
            return compareOrdered(a, b, OpCode::Lt, program, node.line);
        case FastNode::Kind::LessEqual:
            return compareOrdered(a, b, OpCode::Le, program, node.line);
        case FastNode::Kind::Greater:
            return compareOrdered(a, b, OpCode::Gt, program, node.line);
        default:
            return compareOrdered(a, b, OpCode::Ge, program, node.line);
        }
    }

    // A leaf's value where it lies, or any other node's value in `holder`.
    const RubyValue& operand(int index, RubyValue& holder) const {
        if (nodes[index].kind == FastNode::Kind::Leaf) {
            return leaf(nodes[index]);
        }
        holder = child(index);
        return holder;
    }

    const RubyValue& leaf(const FastNode& node) const {
        switch (node.source) {
        case FastNode::Source::Parameter:
            return node.operand < args.size() ? args[node.operand] : nil;
        case FastNode::Source::Constant:
            if (node.operand >= program.constants.size()) {
                runtimeError(program, node.line, kConstantOutOfRange);
            }
            return program.constants[node.operand];
        case FastNode::Source::Global:
            return global(node);
        default:
            return nil;
        }
    }

    const RubyValue& global(const FastNode& node) const {
        if (const RubyValue* value = interpreter.getGlobalBySlot(node.cachedGlobalSlot)) {
            return *value;
        }
        const kv::string* name = getStringConstantPtr(program, static_cast<int>(node.operand));
        if (!name) {
            runtimeError(program, node.line, "global name constant is invalid");
        }
        return interpreter.requireGlobal(*name, node.cachedGlobalSlot, program, node.line);
    }

    [[gnu::noinline]] RubyValue makeArray(const FastNode& node) const {
        RubyValue::Array elements;
        elements.reserve(node.elements.size());
        for (const int element : node.elements) {
            elements.push_back(child(element));
        }
        return elements;
    }

    const RubyVM::Impl& interpreter;
    const Program& program;
    const kv::span<const FastNode> nodes;
    const ValueSpan args;
    const RubyValue nil;
    RubyValue* finished = nullptr; // going bottom-up: the value of each node, until its parent takes it
};

} // namespace

[[gnu::noinline]] RubyValue RubyVM::Impl::executeFastFunction(const kv::shared_ptr<Program>& program,
                                                              const CompiledFunction& function,
                                                              const RubyValue* args, size_t argc) {
    requireArity(*program, function, argc);
    if (function.fastKind == FastKind::GuardedExpression &&
        evaluateFastNode(program, function, function.fastConditionRoot, args, argc).isTruthy()) [[unlikely]] {
        const auto level = nestDeeper(*program, kNoLine);
        uint32_t slot = kNoGlobalSlot;
        const RubyValue message = function.fastErrorMessage;
        callValue(program, requireGlobal("error", slot, *program, kNoLine), &message, 1, kNoLine);
    }
    return evaluateFastNode(program, function, function.fastRoot, args, argc);
}

RubyValue RubyVM::Impl::evaluateFastNode(const kv::shared_ptr<Program>& program,
                                         const CompiledFunction& function, int node, const RubyValue* args,
                                         size_t argc) {
    if (!isIndexOf(node, function.fastNodes)) {
        runtimeError(*program, kNoLine, "fast callable node is out of range");
    }
    return TreeEvaluator(*this, *program, function, {args, argc}).evaluateTree(node);
}

} // namespace korvel::ruby
