#include "korvelnoxa/runtime/step_writer.h"

#include <algorithm>

namespace korvel::ruby {

void StepWriter::emit(Step step) {
    step.line = line;
    plan.steps.push_back(step);
}

void StepWriter::produce(Step step) {
    step.result = plan.onStack(height());
    emit(step);
    push(step.result);
    values.back().producer = static_cast<uint32_t>(stepCount() - 1);
}

Step* StepWriter::producerAt(size_t depth) {
    const uint32_t producer = values[height() - 1 - depth].producer;
    return producer == kNoStep ? nullptr : &plan.steps[producer];
}

Step* StepWriter::producerOf(Operand value) {
    return value.isOnStack() && plan.steps.back().result == value ? &plan.steps.back() : nullptr;
}

Step StepWriter::withdraw() {
    const Step step = plan.steps.back();
    plan.steps.pop_back();
    return step;
}

void StepWriter::deliver(Operand value, Operand place) {
    if (Step* producer = producerOf(value)) {
        producer->result = place;
    } else {
        emit({.kind = StepKind::Copy, .result = place, .left = value});
    }
}

void StepWriter::push(Operand value, bool isNative) {
    values.push_back({value, isNative});
    plan.stackRoom = std::max(plan.stackRoom, static_cast<uint32_t>(height()));
}

Operand StepWriter::pop() {
    const Operand top = values.back().place;
    truncate(height() - 1);
    return top;
}

bool StepWriter::holdsNative(size_t depth) const {
    return depth < height() && values[height() - 1 - depth].isNative;
}

void StepWriter::require(size_t count, const char* message) {
    if (height() < count) {
        lowerStackPointer(count, message);
        while (height() < count) {
            push(plan.onStack(height()));
        }
    }
}

Operand StepWriter::popRun(size_t count, const char* message) {
    if (height() < count) {
        lowerStackPointer(count, message);
        return plan.onStack(0);
    }
    const size_t first = height() - count;
    for (size_t position = first; position < height(); ++position) {
        copyToStack(position);
    }
    truncate(first);
    return plan.onStack(first);
}

uint32_t StepWriter::popList(size_t count) {
    const auto index = static_cast<uint32_t>(plan.listedOperands.size());
    const size_t first = height() - count;
    for (size_t position = first; position < height(); ++position) {
        plan.listedOperands.push_back(values[position].place);
    }
    truncate(first);
    return index;
}

Operand StepWriter::popLast(const char* message) {
    if (height() > 1) {
        settle();
    }
    require(1, message);
    return pop();
}

void StepWriter::readGlobals() {
    for (; globalsRead < height(); ++globalsRead) {
        if (values[globalsRead].place.space == Space::Global) {
            copyToStack(globalsRead);
        }
    }
}

void StepWriter::settle() {
    if (const auto count = static_cast<uint32_t>(height()); count > 0) {
        popRun(count, nullptr);
        emit({.kind = StepKind::PushStack, .count = count});
    }
}

void StepWriter::copyToStack(size_t position) {
    Operand& place = values[position].place;
    if (!place.isOnStack()) {
        emit({.kind = StepKind::Copy, .result = plan.onStack(position), .left = place});
        place = plan.onStack(position);
    }
}

void StepWriter::lowerStackPointer(size_t count, const char* message) {
    settle();
    emit({.kind = StepKind::PopStack, .count = static_cast<uint32_t>(count), .message = message});
}

void StepWriter::truncate(size_t newHeight) {
    values.truncate(newHeight);
    globalsRead = std::min(globalsRead, newHeight);
}

} // namespace korvel::ruby
