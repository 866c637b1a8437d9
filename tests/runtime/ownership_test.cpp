/*
 * Checks who owns what in the kv variant, smart pointers and function wrapper, and that deep
 * recursion can be stopped. A Value can hold a shared List of further Values, so the tests build
 * nested structures whose inner parts only the outer object keeps alive, then assign from them or
 * release them.
 */
#include "runtime/support/function.h"
#include "runtime/support/stack_guard.h"
#include "runtime/support/string.h"
#include "runtime/support/variant.h"
#include "runtime/support/vector.h"

#include <gtest/gtest.h>

namespace {

struct Value;
using List = kv::shared_ptr<kv::vector<Value>>;
using Bytes = kv::vector<char>;

struct Value {
    kv::variant<int, kv::string, Bytes, List> payload;
};

Value listOf(Value element) {
    return {kv::make_shared<kv::vector<Value>>(kv::vector<Value>{element})};
}

TEST(Variant, MayBeAssignedWhatOnlyItselfKeepsAlive) {
    Value value = listOf(listOf({kv::string("core")}));
    // The source sits in a vector that only value owns, so the assignment must secure it before
    // letting go of the old list. This step unwraps the outer list, the next one the inner.
    value = value.payload.get<List>()->front();
    value = std::move(value.payload.get<List>()->front());
    Value& same = value;
    value = same;
    value = std::move(same);
    EXPECT_EQ(value.payload.get<kv::string>(), "core");
}

TEST(Variant, CopiesOfALargeAlternativeAreIndependent) {
    const Value original{Bytes{'a'}};
    Value copy = original;
    copy.payload.get<Bytes>().push_back('b');
    EXPECT_EQ(original.payload.get<Bytes>().size(), 1u);
    EXPECT_EQ(copy.payload.get<Bytes>().size(), 2u);
    EXPECT_EQ(copy.payload.get_if<int>(), nullptr);
}

TEST(Pointers, AWeakPointerOutlivesItsObject) {
    auto owner = kv::make_shared<kv::string>("held");
    const kv::weak_ptr<kv::string> watcher = owner;
    EXPECT_EQ(*watcher.lock(), "held");
    owner.reset();
    EXPECT_TRUE(watcher.expired());
    EXPECT_FALSE(watcher.lock());
}

TEST(Pointers, AMillionLevelsAreReleasedInBoundedStack) {
    struct Link {
        kv::shared_ptr<Link> shared;
        kv::unique_ptr<Link> unique;
        List witness;
    };
    const List witness = kv::make_shared<kv::vector<Value>>();
    auto chain = kv::make_shared<Link>();
    // Each round adds two levels, one Link behind a shared pointer and one behind a unique
    // pointer, so 500000 rounds give a million. Both copy witness, so a count of 1 after the reset
    // proves that they were all destroyed.
    for (int i = 0; i < 500000; ++i) {
        chain = kv::make_shared<Link>(
            Link{nullptr, kv::make_unique<Link>(Link{chain, nullptr, witness}), witness});
    }
    chain.reset();
    EXPECT_EQ(witness.use_count(), 1u);
}

TEST(Function, ACopyHasItsOwnState) {
    const kv::function<int()> counter = [count = 0]() mutable { return ++count; };
    counter();
    // The count is 1 here, and both wrappers then reach 2 on their own. Shared state would give 2
    // and 3.
    const kv::function<int()> copy = counter;
    EXPECT_EQ(counter(), 2);
    EXPECT_EQ(copy(), 2);
}

struct Doubler {
    int factor;
    int operator()(int number) const { return number * factor; }
};
struct Tripler {
    int operator()(int number) const { return number * 3; }
};

TEST(Function, KnowsTheTypeOfWhatItHolds) {
    kv::function<int(int)> held = Doubler{2};
    ASSERT_NE(held.target<Doubler>(), nullptr);
    EXPECT_EQ(held.target<Doubler>()->factor, 2);
    EXPECT_EQ(held.target<Tripler>(), nullptr);
    const kv::function<int(int)> copy = held;
    ASSERT_NE(copy.target<Doubler>(), nullptr);
    EXPECT_NE(copy.target<Doubler>(), held.target<Doubler>());
    held = Tripler{};
    EXPECT_EQ(held.target<Doubler>(), nullptr);
    EXPECT_EQ(held(2), 6);
    held = nullptr;
    EXPECT_EQ(held.target<Tripler>(), nullptr);
}

[[gnu::noinline]] size_t descend() {
    volatile size_t one = 1; // read after the call, which therefore needs a frame of its own
    // The deepest call returns 0 and each caller adds 1, so the result is the number of calls
    // nested below the first.
    return kv::stackExhausted() ? 0 : descend() + one;
}

TEST(StackGuard, StopsEndlessRecursion) {
    EXPECT_GT(descend(), 1000u);
}

} // namespace
