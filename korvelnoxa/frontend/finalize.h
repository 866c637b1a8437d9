// Derives what a bytecode file does not store: which names are local, and which functions are simple
// enough to run as an expression tree. It never fails; what does not fit stays on the stack machine.
#pragma once

#include "korvelnoxa/frontend/program.h"

namespace korvel::ruby {

void finalizeProgramMetadata(Program& program);

void ensureLocalSlot(CompiledFunction& function, const kv::string& name);

// Appends the tree of the instructions [begin, end) to `nodes` if they are one pure expression. Its
// nodes keep the order of the instructions, so each comes after its children.
bool buildFastExpressionRange(const CompiledFunction& function, const Program& program, size_t begin,
                              size_t end, kv::vector<FastNode>& nodes, int& root);

} // namespace korvel::ruby
