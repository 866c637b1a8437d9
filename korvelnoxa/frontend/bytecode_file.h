// The KNBC image of a program (docs/bytecode/knbc.md). The reader checks only what it needs to walk the
// image: op codes and operands are taken as they are, and the machine refuses a bad one when it gets there.
#pragma once

#include "korvelnoxa/frontend/program.h"

namespace korvel::ruby {

RubyBytecode serializeProgram(const Program& program);

// The program comes back finalised.
Program deserializeProgram(const RubyBytecode& bytecode);

} // namespace korvel::ruby
