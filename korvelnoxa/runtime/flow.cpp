#include "korvelnoxa/runtime/flow.h"

#include <algorithm>

namespace korvel::ruby {
namespace {

bool passesLatestOn(OpCode op) {
    return op != OpCode::Pop && op != OpCode::Return && op != OpCode::Jump;
}

// Orders a heap so that its smallest element is in front.
bool isFarther(uint32_t a, uint32_t b) {
    return a > b;
}

} // namespace

Flow::Flow(const CompiledFunction& function) : function(function), facts(function.instructions.size() + 1) {
    linkJumps();
    findHorizons();
    traceLatest();
}

bool Flow::jumps(size_t index) const {
    const Instruction& instruction = function.instructions[index];
    return isJump(instruction.op) && isJumpTarget(instruction.a, function);
}

void Flow::linkJumps() {
    for (uint32_t index = 0; index < function.instructions.size(); ++index) {
        if (jumps(index)) {
            Facts& target = facts[function.instructions[index].a];
            facts[index].earlierJumpThere = std::exchange(target.lastJumpHere, index);
        }
    }
}

// The horizon is the nearest place where a jump that passes over the instruction comes down. That is sound
// as long as no jump leads back into an instruction from beyond its horizon, which no compiled loop does.
void Flow::findHorizons() {
    kv::vector<uint32_t> landings = {UINT32_MAX};
    for (uint32_t index = 0; index < function.instructions.size(); ++index) {
        while (landings.front() <= index) {
            std::pop_heap(landings.begin(), landings.end(), isFarther);
            landings.pop_back();
        }
        facts[index].horizon = landings.front();
        if (!jumps(index)) {
            continue;
        }
        const auto target = static_cast<uint32_t>(function.instructions[index].a);
        if (target > index) {
            landings.push_back(target);
            std::push_heap(landings.begin(), landings.end(), isFarther);
        } else if (facts[target].horizon <= index) {
            jumpsAreNested = false;
        }
    }
}

// Walks every way to the end of the function backwards, as far as the last Pop on it.
void Flow::traceLatest() {
    kv::vector<size_t> pending = {function.instructions.size()};
    while (!pending.empty()) {
        const size_t index = pending.back();
        pending.pop_back();
        if (std::exchange(facts[index].latestIsLive, true)) {
            continue;
        }
        if (index > 0 && passesLatestOn(function.instructions[index - 1].op)) {
            pending.push_back(index - 1);
        }
        for (uint32_t jump = facts[index].lastJumpHere; jump != kNoJump;
             jump = facts[jump].earlierJumpThere) {
            pending.push_back(jump);
        }
    }
}

} // namespace korvel::ruby
