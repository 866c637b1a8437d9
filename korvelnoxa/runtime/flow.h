// What the jumps of a function say about each of its instructions. Every answer holds for any instruction
// list, however its jumps cross, and finding them all takes time in proportion to the list.
#pragma once

#include "korvelnoxa/frontend/program.h"

namespace korvel::ruby {

// An index may be the instruction count, which stands for the end of the function.
class Flow {
public:
    explicit Flow(const CompiledFunction& function);

    bool isJumpedTo(size_t index) const { return facts[index].lastJumpHere != kNoJump; }

    // Whether the function can run from here to its end, and so yield the latest popped value, without
    // popping another.
    bool latestIsLive(size_t index) const { return facts[index].latestIsLive; }

    // Each instruction after `index` and before its horizon is reached only by way of `index`, so what is
    // assigned there is sure to have a value until then.
    size_t horizon(size_t index) const { return jumpsAreNested ? facts[index].horizon : index + 1; }

private:
    static constexpr uint32_t kNoJump = UINT32_MAX;

    struct Facts {
        uint32_t lastJumpHere = kNoJump;
        uint32_t earlierJumpThere = kNoJump; // of a jump: another one with the same target
        uint32_t horizon = 0;
        bool latestIsLive = false;
    };

    void linkJumps();
    void findHorizons();
    void traceLatest();
    bool jumps(size_t index) const;

    const CompiledFunction& function;
    kv::vector<Facts> facts;
    bool jumpsAreNested = true;
};

} // namespace korvel::ruby
