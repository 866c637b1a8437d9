#include "korvelscript/frontend/fast_evaluator.h"

const Variable* FastEvaluator::followInner(const Expression& path) const {
    return follow(path);
}

const Variable* FastEvaluator::peekLibraryEntry(const Expression& callee) const {
    return isNameAtConstantKey(callee) ? follow(callee) : nullptr;
}
