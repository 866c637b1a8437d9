// Turns a function's instructions into steps (steps.h), at its first call. By then the globals that it reads
// nearly always exist, and as a global is never removed, a step may use its slot without asking. Planning
// never fails: a bad operand becomes a step that raises the error if it is ever reached.
#pragma once

#include "korvelnoxa/frontend/program.h"

namespace korvel::ruby {

void planSteps(RubyVM::Impl& interpreter, const Program& program, CompiledFunction& function);

} // namespace korvel::ruby
