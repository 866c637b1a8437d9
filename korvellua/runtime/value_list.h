// Short lists of values that live inside their owners: results, arguments and the slots of an environment.
// Whatever fills a list sees only ValueList, so the results of one call can be written straight into the
// arguments of the next.
#pragma once

#include "korvellua/runtime/value_stack.h"

namespace korvel::lua {

class ValueList {
public:
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;

    uint32_t size() const { return count; }
    bool empty() const { return count == 0; }
    Value* data() const { return values; }
    Value* begin() const { return values; }
    Value* end() const { return values + count; }

    Value& operator[](uint32_t index) const {
        kv::detail::expect(index < count);
        return values[index];
    }

    // Appends what `make` returns, built in its place. `make` must leave this list alone.
    template <typename Make>
    [[gnu::always_inline]] Value& pushMade(Make make) {
        reserve(count + 1);
        Value& made = *new (end()) Value(make());
        ++count;
        return made;
    }

    // Room for `more` values after the last, which `pushWithin` then appends without a check.
    void reserveMore(uint32_t more) { reserve(count + more); }

    template <typename Make>
    [[gnu::always_inline]] void pushWithin(Make make) {
        kv::detail::expect(count < capacity);
        new (end()) Value(make());
        ++count;
    }

    void push(Value value) {
        reserve(count + 1);
        new (end()) Value(std::move(value));
        ++count;
    }

    void pushCopies(ValueSpan more) {
        for (const Value& value : more) {
            push(value);
        }
    }

    void pushMoved(ValueList& more) {
        for (Value& value : more) {
            push(std::move(value));
        }
    }

    Value pop() {
        Value& last = values[--count];
        Value popped = std::move(last);
        last.~Value();
        return popped;
    }

    // The same for the slots of a frame, which take a window of the value stack where their own room is too
    // small. No list that took a window after this one may be left.
    void resize(uint32_t size, ValueStack& stack) {
        if (size == count) [[likely]] {
            return;
        }
        if (size > capacity) [[unlikely]] {
            makeRoom(size, stack);
        }
        resizeWithin(size);
    }

    // Drops values from the end, or adds nils.
    void resize(uint32_t size) {
        if (size == count) [[likely]] {
            return;
        }
        reserve(size);
        resizeWithin(size);
    }

protected:
    ValueList(Value* inlineValues, uint32_t capacity) : values(inlineValues), capacity(capacity) {}
    ~ValueList() = default;

    void release() {
        for (Value& value : *this) {
            value.~Value();
        }
        if (notOwn) [[unlikely]] {
            releaseStorage();
        }
    }

private:
    void reserve(uint32_t size) {
        if (size > capacity) [[unlikely]] {
            grow(size);
        }
    }

    void resizeWithin(uint32_t size) {
        for (uint32_t i = count; i < size; ++i) {
            new (values + i) Value();
        }
        for (uint32_t i = size; i < count; ++i) {
            values[i].~Value();
        }
        count = size;
    }

    void grow(uint32_t size);
    // Kept out of line, so that each call that may need it does not carry a copy.
    [[gnu::noinline]] void makeRoom(uint32_t size, ValueStack& stack);
    void releaseStorage();

    Value* values;
    uint32_t count = 0;
    uint32_t capacity;
    bool notOwn = false;   // the values are on the heap or in a window, not in the owner's room
    bool inWindow = false; // of the value stack
};

// Holds up to N values in itself, and moves to the heap for good beyond that.
template <uint32_t N>
class SmallValueStore : public ValueList {
public:
    SmallValueStore() : ValueList(reinterpret_cast<Value*>(inlineValues), N) {}
    SmallValueStore(SmallValueStore&& other) noexcept : SmallValueStore() { pushMoved(other); }
    ~SmallValueStore() { release(); }

private:
    alignas(Value) unsigned char inlineValues[N * sizeof(Value)];
};

// The values of a call, an expression list or a `return`.
class MultiValue : public SmallValueStore<2> {
public:
    MultiValue() {}
    MultiValue(Value only) { push(std::move(only)); }
    MultiValue(Value first, Value second) : MultiValue(std::move(first)) { push(std::move(second)); }
};

[[gnu::always_inline]] inline Value firstOrNil(MultiValue&& values) {
    values.resize(1);
    return values.pop();
}

} // namespace korvel::lua
