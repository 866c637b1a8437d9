// Guards that undo a change on every way out of a block, an exception included.
#pragma once

#include <type_traits>
#include <utility>

namespace kv {

// Pushes an element for the length of a block.
template <class Stack>
class ScopedPush {
public:
    ScopedPush(Stack& stack, typename Stack::value_type element) : stack_(stack) {
        stack_.push_back(std::move(element));
    }
    ScopedPush(const ScopedPush&) = delete;
    ~ScopedPush() { stack_.pop_back(); }

private:
    Stack& stack_;
};

// Gives a variable another value for the length of a block.
template <class T>
class ScopedValue {
public:
    ScopedValue(T& variable, std::type_identity_t<T> value)
        : variable_(variable), saved_(std::exchange(variable, std::move(value))) {}
    ScopedValue(const ScopedValue&) = delete;
    ~ScopedValue() { variable_ = std::move(saved_); }

private:
    T& variable_;
    T saved_;
};

// Runs an action at the end of a block.
template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ~ScopeExit() { action_(); }

private:
    Action action_;
};

} // namespace kv
