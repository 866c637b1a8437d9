// The last pass over a tree before it runs, which gives every node its routine. The routines recurse as the
// tree does and never look at the stack; instead, a node at every so many levels is given one that does.
#pragma once

#include "korvellua/frontend/syntax_tree.h"

namespace korvel::lua {

void planChunk(const Block& statements, const kv::string& chunkName);

} // namespace korvel::lua
