// Tokens to a program in one pass of recursive descent. There is no syntax tree: a construct emits its
// instructions the moment it is recognised, and forward jumps are patched once their target is known.
#pragma once

#include "korvelnoxa/frontend/lexer.h"
#include "korvelnoxa/frontend/program.h"

namespace korvel::ruby {

// How deep blocks, brackets and unary operators may nest, all counted together.
constexpr int kMaxSourceNesting = 1000;

Program compileProgram(kv::vector<Token> tokens, const kv::string& chunkName);

} // namespace korvel::ruby
