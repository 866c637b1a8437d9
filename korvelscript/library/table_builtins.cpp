// The `table` library, which takes an array or the numbered entries of a table alike.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"
#include "korvelscript/library/sequence.h"
#include "runtime/numbers/number_text.h"
#include "runtime/support/sort.h"

#include <algorithm>

namespace {

// Exact for strings and ints, and never too high.
uint64_t leastDisplayLength(const Variable& value) {
    if (value.isString()) {
        return value.asString().size();
    }
    return value.isInt() ? decimalStringLength(value.asInt()) : 1;
}

bool isInt(const Variable& value) {
    return value.isInt();
}

bool isString(const Variable& value) {
    return value.isString();
}

// NaN is left out because it compares false with everything, which breaks the consistent order
// that the stable sort relies on.
bool isOrderedNumber(const Variable& value) {
    return value.isNumeric() && !kv::isnan(toDouble(value));
}

// True for an empty array, which therefore goes through sortInts and stays empty.
bool allAre(const Array& elements, bool (*test)(const Variable&)) {
    return std::all_of(elements.begin(), elements.end(), test);
}

// Bare ints are a quarter of the size of values, and need no care when they move.
void sortInts(Array& elements) {
    kv::vector<int32_t> numbers;
    numbers.reserve(elements.size());
    for (const Variable& element : elements) {
        numbers.push_back(element.asInt());
    }
    kv::stable_sort(numbers.begin(), numbers.end());
    for (size_t offset = 0; offset < numbers.size(); ++offset) {
        // Only the numbers are written back, into elements that the caller has already found to be
        // ints.
        elements[offset].setInt(numbers[offset]);
    }
}

// Where the order is not total, the result and the error depend on which comparisons are made. Those are
// the insertion sort's.
void sortAscending(Array& elements) {
    // Ints are tried first because they would pass the next test too. Ints mixed with floats are
    // compared as doubles, which hold every value of both kinds exactly, and equal ones such as 1
    // and 1.0 keep their order.
    if (allAre(elements, isInt)) {
        sortInts(elements);
    } else if (allAre(elements, isOrderedNumber)) {
        kv::stable_sort(elements.begin(), elements.end(),
                        [](const Variable& a, const Variable& b) { return toDouble(a) < toDouble(b); });
    } else if (allAre(elements, isString)) {
        kv::stable_sort(elements.begin(), elements.end(),
                        [](const Variable& a, const Variable& b) { return a.asString() < b.asString(); });
    } else {
        kv::sort(elements.begin(), elements.end(), [](const Variable& a, const Variable& b) {
            return KorvelScript::compareVariables(a, b) < 0;
        });
    }
}

// A script sees every comparison, so this too is the insertion sort. After a soft error it asks no more.
void sortBy(KorvelScript& interpreter, Array& elements, const Variable& comparator) {
    kv::sort(elements.begin(), elements.end(), [&](const Variable& a, const Variable& b) {
        // The comparator receives copies side by side, as the call takes its arguments from one
        // array, and so it gets no reference to the elements being sorted.
        const Variable both[] = {a, b};
        return !interpreter.shouldAbortForSoftRaisedError() &&
               KorvelScript::isTruthy(interpreter.invokeCallableFast(comparator, both, 2));
    });
}

Array copyOf(const Sequence& sequence) {
    Array elements;
    elements.reserve(sequence.length());
    for (int32_t position = 1; position <= sequence.length(); ++position) {
        elements.push_back(sequence[position]);
    }
    return elements;
}

} // namespace

Variable KorvelScript::insertFunction(Arguments args) {
    require(countIsBetween(args, 2, 3) && args[0].isContainer(),
            "table['insert'](table[, pos], value) requires an array or table");
    const Sequence sequence(*this, args[0]);
    // The place just past the end, which is also the length after the insertion and the value
    // returned.
    const int32_t last = sequence.length() + 1;
    // A position out of range is moved to the nearest end: with three elements, 9 becomes 4 and 0
    // becomes 1.
    const int32_t position = args.size() == 3 ? std::clamp(toInt(args[1]), 1, last) : last;
    if (args[0].isArray()) {
        requireArraySize(last);
        Array& array = args[0].asArray();
        array.insert(array.begin() + (position - 1), args.back());
    } else {
        // Each entry from the position on is swapped one place up. Inserting x at 2 into a, b, c
        // puts x at 2 and b at 3, and leaves c carried, to be stored under the new key "4". When
        // appending, the loop does nothing and the value itself is stored.
        Variable carried = args.back();
        for (int32_t place = position; place < last; ++place) {
            std::swap(carried, sequence[place]);
        }
        storeTableEntry(args[0].tablePtr(), kv::to_string(last), std::move(carried));
    }
    return Variable::makeInt(last);
}

Variable KorvelScript::removeFunction(Arguments args) {
    require(countIsBetween(args, 1, 2) && args[0].isContainer(),
            "table['remove'](table[, pos]) requires an array or table");
    const Sequence sequence(*this, args[0]);
    const int32_t last = sequence.length();
    // For an empty container the position is 0, which gives nil below without converting the
    // argument.
    const int32_t position = last == 0 ? 0 : intOr(args, 1, last);
    // Unlike an insertion, a position out of range is not moved to an end: nothing changes and the
    // answer is nil.
    if (position < 1 || position > last) {
        return {};
    }
    if (args[0].isArray()) {
        // The value is moved out first, as erasing shifts the later elements down over its place.
        Variable removed = std::move(sequence[position]);
        args[0].asArray().erase(&sequence[position]);
        return removed;
    }
    // Walks down from the end, starting with nil in hand. Removing 2 from a, b, c puts nil at 3
    // and takes c, then puts c at 2 and takes b, the result. The entry left holding nil is then
    // erased, so that the sequence ends one earlier.
    Variable carried;
    for (int32_t place = last; place >= position; --place) {
        std::swap(carried, sequence[place]);
    }
    eraseTableEntry(args[0].tablePtr(), kv::to_string(last));
    return carried;
}

Variable KorvelScript::concatFunction(Arguments args) {
    require(!args.empty() && args[0].isContainer(),
            "table['concat'](table[, sep[, i[, j]]]) requires an array or table");
    const kv::string separator = displayTextOrEmpty(args, 1);
    const Sequence sequence(*this, args[0]);
    // The range is cut to the sequence, so every position read below exists. A start beyond the
    // end runs neither loop and gives an empty string.
    const int32_t first = std::max(intOr(args, 2, 1), 1);
    const int32_t last = std::min(intOr(args, 3, sequence.length()), sequence.length());
    uint64_t leastSize = 0;
    for (int32_t position = first; position <= last; ++position) {
        // A lower bound, as values other than strings and ints count as 1: "ab", 7 and 1.5 joined
        // by "," give 2 + 1 + 1 + 2 = 6, while the text may be longer. A result sure to be too
        // large is thus refused before anything is composed.
        leastSize += leastDisplayLength(sequence[position]) + (position > first ? separator.size() : 0);
    }
    requireStringSize(leastSize);
    kv::string text;
    text.reserve(leastSize);
    for (int32_t position = first; position <= last; ++position) {
        text.append(position > first ? separator.view() : "");
        appendVariableStringFast(text, sequence[position]);
    }
    return Variable(std::move(text));
}

// A comparator may do anything to the container, so it is a copy that is sorted and then stored back.
Variable KorvelScript::sortFunction(Arguments args) {
    require(countIsBetween(args, 1, 2) && args[0].isContainer(),
            "table['sort'](table[, comp]) requires an array or table");
    Variable container = args[0];
    // A second argument that is no function is ignored, and the order is then the ascending one.
    const bool hasComparator = args.size() == 2 && args[1].isFunction();
    if (container.isArray() && !hasComparator) {
        sortAscending(container.asArray());
        return container;
    }
    // The sequence is a temporary that is gone once the copy is made, so its fixed length is not
    // relied on while the comparator runs.
    Array elements = copyOf({*this, container});
    if (hasComparator) {
        sortBy(*this, elements, args[1]);
    } else {
        sortAscending(elements);
    }
    if (container.isArray()) {
        // Emptied so that the sorted values are stored from position 1 on, with nothing left
        // behind that a comparator added meanwhile.
        container.asArray().clear();
    }
    // The position is raised before it is used, so the first element gets key 1.
    for (int32_t position = 0; Variable & element : elements) {
        setIndexedValue(container, Variable::makeInt(++position), std::move(element), true);
    }
    return container;
}
