// The front end from first to last: tokens, tree, local slots, and then a global slot for every other name.
#include "korvellua/frontend/lexer.h"
#include "korvellua/frontend/parser.h"
#include "korvellua/frontend/resolver.h"
#include "korvellua/frontend/tree_walk.h"
#include "korvellua/runtime/interpreter.h"

namespace korvel::lua {

ParsedChunk LuaVM::Impl::parseScript(const kv::string& source, const kv::string& chunkName) {
    ParsedChunk chunk;
    chunk.statements = Parser(Lexer(source, chunkName).tokenize(), chunkName).parseChunk();
    // The resolver has to run before the global binding, which reads the depths it leaves. Both
    // write into the tree in place, and `slotCount` covers only the chunk's own scope.
    chunk.slotCount = Resolver(chunkName).resolveChunk(chunk.statements);
    bindGlobalSlots(chunk.statements, chunkName);
    return chunk;
}

void LuaVM::Impl::bindGlobalSlots(const Block& block, const kv::string& chunkName) {
    const PartVisitor bind{
        [&](const ExprPtr& expression) { bindGlobalSlots(expression, chunkName); },
        [&](AssignTarget& target) {
            // Field and Index targets are no variables themselves. Their variables lie in `object`
            // and `key`, walked below, and a plain name leaves both empty.
            if (target.kind == AssignTargetKind::Name) {
                bindGlobalSlot(target);
            }
            bindGlobalSlots(target.object, chunkName);
            bindGlobalSlots(target.key, chunkName);
        },
        [&](const ScopedBlock& nested) { bindGlobalSlots(nested.body, chunkName); },
    };
    for (const StmtPtr& statement : block) {
        requireStackForPass(chunkName, statement->line);
        forEachPart(*statement, bind);
    }
}

void LuaVM::Impl::bindGlobalSlots(const ExprPtr& expression, const kv::string& chunkName) {
    if (!expression) {
        return;
    }
    requireStackForPass(chunkName, expression->line);
    if (expression->kind == ExprKind::Variable) {
        bindGlobalSlot(as<VariableExpr>(*expression));
    } else if (expression->kind == ExprKind::Function) {
        // The two overloads call each other here, so names inside nested function bodies are
        // reached as well.
        bindGlobalSlots(as<FunctionExpr>(*expression).body, chunkName);
    }
    forEachOperand(*expression, [&](const ExprPtr& operand) { bindGlobalSlots(operand, chunkName); });
}

void LuaVM::Impl::bindGlobalSlot(VariableReference& variable) {
    // The resolver writes a depth only where it finds a local, so any other name still has -1.
    // After just `local x`, in `print(x)`, `x` has depth 0 and `print` gets a global slot.
    variable.isGlobal = variable.localDepth < 0;
    if (variable.isGlobal) {
        variable.globalSlot = resolveGlobalSlot(variable.name);
    }
}

} // namespace korvel::lua
