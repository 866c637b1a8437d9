/*
 * Carries on where the inline lookups stop, following longer paths step by step and judging a
 * callee by the value found there.
 */
#include "korvelscript/frontend/fast_evaluator.h"

CallKind FastEvaluator::kindOfIndirect(const Expression& call) const {
    if (const Variable* callee = call.left->isPath ? follow(*call.left) : nullptr) {
        return mayGiveScalar(*callee) ? CallKind::General : CallKind::Declined;
    }
    // With `s` a string, `s['upper']` leads to no element, so its receiver decides.
    return peekMethodReceiver(call) != nullptr ? CallKind::Declined : CallKind::General;
}

const Variable* FastEvaluator::followInner(const Expression& path) const {
    return follow(path);
}

const Variable* FastEvaluator::peekLibraryEntry(const Expression& callee) const {
    return isNameAtConstantKey(callee) ? follow(callee) : nullptr;
}
