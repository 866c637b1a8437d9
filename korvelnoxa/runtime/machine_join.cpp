// The machine's `+` of strings and arrays. Scripts build long strings by "s = s + a + b" in a loop, and that
// takes linear time only if `s` grows where it lies. So a long first operand is set aside while the rest of
// the sum is joined, and the variable lets go of the string just before the rest is appended to it.
#include "korvelnoxa/runtime/indexing.h"
#include "korvelnoxa/runtime/machine.h"
#include "korvelnoxa/runtime/operators.h"

namespace korvel::ruby {
namespace {

constexpr size_t kShortestSetAside = 0;

// A string that the next step of a sum extends gets this much room at most beyond its size.
constexpr uint64_t kMostRoomAhead = 1024;

bool holdsArray(const RubyValue& value, const RubyValue::ArrayPtr& array) {
    return value.isArray() && value.get<RubyValue::ArrayPtr>() == array;
}

} // namespace

[[gnu::noinline]] void Machine::join(const Step& step) {
    if (step.latestIsDead) {
        release(at(topFrame().function->plan.latest()));
    }
    RubyValue& left = at(step.left);
    const RubyValue& right = at(step.right);
    if (left.isString()) {
        return joinToString(step, left.asString(), right);
    }
    if (left.isArray() && right.isArray() && isLastUseOfArray(step)) {
        appendElements(left.asArray(), right.asArray());
        return finish(step, left);
    }
    finish(step, joinValues(left, right, *program, step.line));
}

// Whether the left array is held only by places that this step uses up or overwrites.
bool Machine::isLastUseOfArray(const Step& step) {
    const auto& array = at(step.left).get<RubyValue::ArrayPtr>();
    const bool usedUp = step.left.isOnStack() && step.left != step.result;
    const bool overwritten = holdsArray(at(step.result), array);
    return array.use_count() == uint32_t{usedUp} + overwritten && !holdsArray(at(step.right), array);
}

void Machine::joinToString(const Step& step, const kv::string& left, const RubyValue& right) {
    const bool hasHead =
        !heads.empty() && step.left.isOnStack() && heads.back().position == positionOf(step.left);
    if (step.feedsAdd && !hasHead && left.size() >= kShortestSetAside) {
        heads.push_back({positionOf(step.result), left});
        finish(step, right.toString());
    } else if (hasHead && !step.feedsAdd && at(step.left).isString()) {
        kv::string head = std::move(heads.back().text);
        heads.pop_back();
        finishOnHead(step, std::move(head));
    } else if (hasHead && !step.feedsAdd) {
        kv::string head = std::move(heads.back().text);
        heads.pop_back();
        finishByAppending(step, std::move(head),
                          joinValues(at(step.left), right, *program, step.line).asString());
    } else if (right.isInteger()) {
        finishByAppending(step, left, kv::DecimalText(right.asInteger()).view());
    } else {
        finishByAppending(step, left, right.toString());
    }
}

// The last step of a sum whose head was set aside: the string joined so far and the right operand go
// straight onto the head, which by then nothing else may hold.
void Machine::finishOnHead(const Step& step, kv::string head) {
    const RubyValue rest = take(step.left);
    const RubyValue last = take(step.right);
    finish(step, nullptr);
    kv::appendWithinLimit(head, rest.get<kv::string>());
    last.appendTo(head);
    at(step.result) = std::move(head);
}

// The tail must not depend on the step's operands or result for its life.
void Machine::finishByAppending(const Step& step, kv::string head, kv::string_view tail) {
    const uint64_t size = uint64_t{head.size()} + tail.size();
    kv::requireWithinLimit(size);
    finish(step, nullptr);
    if (step.feedsAdd) {
        head.reserve(size + std::min(size, kMostRoomAhead)); // for what the next step appends
    }
    at(step.result) = std::move(head.append(tail));
}

} // namespace korvel::ruby
