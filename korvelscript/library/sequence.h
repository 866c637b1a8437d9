// An array, or the entries of a table from the key 1 up to the first gap, as the `table` library and `ipairs`
// see them. Positions count from 1. The length is taken once, so a sequence must not be kept while scripts
// run.
#pragma once

#include "korvelscript/korvelscript.h"

class Sequence {
public:
    Sequence(const KorvelScript& interpreter, const Variable& arrayOrTable)
        : container(arrayOrTable), count(static_cast<int32_t>(interpreter.arrayLength(container))) {}

    int32_t length() const { return count; }

    Variable& operator[](int32_t position) const {
        return container.isArray() ? container.asArray()[position - 1]
                                   : *findNumberedEntry(container.asTable(), position);
    }

private:
    const Variable& container;
    int32_t count;
};
