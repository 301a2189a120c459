/*
 * Checks that weak pointers and callables bound through a factory reach their owner while it
 * lives, and turn null or do nothing once the factory is destroyed. The owner type logs what its
 * destructor and a member see during teardown, and the log lives outside the owner so that it can
 * be read afterwards.
 */
#include "base/WeakPtr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Dispatch.h"

namespace ojovela {
namespace {

// An owner whose members record, as they are destroyed, whether its weak pointers were
// already null: the factory must go first.
struct Owner {
    explicit Owner(std::vector<std::string>& trace) : trace(trace) {}
    ~Owner() { trace.push_back(weak ? "destructor: alive" : "destructor: gone"); }

    struct Member {
        const Owner& owner;
        ~Member() { owner.trace.push_back(owner.weak ? "member: alive" : "member: gone"); }
    };

    std::vector<std::string>& trace;
    int calls = 0;
    WeakPtr<Owner> weak;
    // Declared after weak, which its destructor still reads, and before the factory, so that it is
    // destroyed between the two.
    Member member{*this};
    WeakPtrFactory<Owner> weakFactory{this};
};

TEST(WeakPtrTest, PointsAtTheOwnerUntilTheFactoryGoes) {
    std::vector<std::string> trace;
    auto owner = std::make_unique<Owner>(trace);
    owner->weak = owner->weakFactory.weakPtr();
    const WeakPtr<Owner> copy = owner->weak;
    EXPECT_EQ(copy.get(), owner.get());
    ++copy->calls;
    EXPECT_EQ(owner->calls, 1);

    owner.reset();
    EXPECT_FALSE(copy);
    EXPECT_EQ(copy.get(), nullptr);
    // The members torn down after the factory already see the owner gone.
    EXPECT_EQ(trace, (std::vector<std::string>{"destructor: alive", "member: gone"}));
}

TEST(WeakPtrTest, ADefaultPointerIsNull) {
    const WeakPtr<Owner> none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), nullptr);
}

TEST(WeakPtrTest, BoundCallablesPassArgumentsAndStopWithTheOwner) {
    std::vector<std::string> trace;
    auto owner = std::make_unique<Owner>(trace);
    int reached = 0;
    const Task task = owner->weakFactory.bind([&](Owner& o) {
        ++reached;
        ++o.calls;
    });
    const std::function<void(int)> add = owner->weakFactory.bind([&](Owner& o, int amount) {
        ++reached;
        o.calls += amount;
    });
    task();
    add(10);
    EXPECT_EQ(owner->calls, 11);

    owner.reset();
    // The owner's calls can no longer be read; the outside counter staying at 2 shows that neither
    // body ran.
    task();
    add(10);
    EXPECT_EQ(reached, 2);
}

}  // namespace
}  // namespace ojovela
