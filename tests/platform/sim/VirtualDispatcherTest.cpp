#include "platform/sim/VirtualDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/WeakPtr.h"

namespace ojovela::sim {
namespace {

class VirtualDispatcherTest : public ::testing::Test {
  protected:
    VirtualDispatcher dispatcher;
    std::vector<std::string> ran;
    double elapsed() const { return dispatcher.now() - Date(VirtualDispatcher::defaultStart); }
    Task record(std::string name) {
        return [this, name] { ran.push_back(name + "@" + std::to_string(elapsed())); };
    }
};

TEST_F(VirtualDispatcherTest, NothingRunsUntilTimeIsAdvanced) {
    dispatcher.main().post(record("a"));
    EXPECT_TRUE(ran.empty());
    dispatcher.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"a@0.000000"}));
}

TEST_F(VirtualDispatcherTest, RunsEveryQueueOnOneTimelineByDeadlineThenOrder) {
    auto serial = dispatcher.serialQueue("brasquel.ojovela.camera", QoS::userInteractive);
    dispatcher.main().after(0.5, record("late"));
    serial->async(record("serial"));
    dispatcher.main().post(record("main"));
    dispatcher.main().after(0.2, record("early"));
    dispatcher.global(QoS::utility).async(record("global"));
    dispatcher.advance(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"serial@0.000000", "main@0.000000", "global@0.000000",
                                             "early@0.200000", "late@0.500000"}));
    EXPECT_DOUBLE_EQ(elapsed(), 1.0);
}

TEST_F(VirtualDispatcherTest, TasksPostedWhileRunningRunInTheSameAdvanceWhenDue) {
    dispatcher.main().post([this] {
        dispatcher.main().post(record("chained"));
        dispatcher.main().after(0.3, record("delayed"));
        dispatcher.main().after(2.0, record("beyond"));
    });
    dispatcher.advance(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"chained@0.000000", "delayed@0.300000"}));
    EXPECT_EQ(dispatcher.pendingCount(), 1u);
}

TEST_F(VirtualDispatcherTest, RepeatingTimerFiresOnItsGridUntilCancelled) {
    int fired = 0;
    auto timer = dispatcher.main().repeating(0.1, 0.02, [&] { ++fired; });
    dispatcher.advance(0.35);
    EXPECT_EQ(fired, 3);
    timer.reset();
    dispatcher.advance(1.0);
    EXPECT_EQ(fired, 3);
}

TEST_F(VirtualDispatcherTest, SyncRunsEarlierTasksOfThatQueueFirstAndOnThatQueue) {
    auto log = dispatcher.serialQueue("brasquel.ojovela.log", QoS::defaultQoS);
    log->async(record("queued"));
    bool onQueue = false;
    log->sync([&] {
        onQueue = log->isCurrent();
        ran.push_back("sync");
    });
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(ran, (std::vector<std::string>{"queued@0.000000", "sync"}));
}

TEST_F(VirtualDispatcherTest, TasksKnowWhichQueueRunsThem) {
    auto camera = dispatcher.serialQueue("brasquel.ojovela.camera", QoS::userInteractive);
    std::vector<bool> seen;
    camera->async([&] {
        seen.push_back(camera->isCurrent());
        seen.push_back(dispatcher.main().isCurrent());
    });
    dispatcher.main().post([&] { seen.push_back(dispatcher.main().isCurrent()); });
    dispatcher.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(camera->label(), "brasquel.ojovela.camera");
    EXPECT_EQ(Queue::current(), nullptr);
}

TEST_F(VirtualDispatcherTest, ClockReadsTheTaskDeadlineWhileItRuns) {
    Date seen;
    dispatcher.main().after(10.0, [&] { seen = dispatcher.now(); });
    dispatcher.advance(30.0);
    EXPECT_DOUBLE_EQ(seen - Date(VirtualDispatcher::defaultStart), 10.0);
}

TEST_F(VirtualDispatcherTest, RunNextJumpsToTheNextDeadline) {
    dispatcher.main().after(4.0, record("a"));
    dispatcher.main().after(4.0, record("b"));
    dispatcher.main().after(9.0, record("c"));
    EXPECT_TRUE(dispatcher.runNext());
    EXPECT_EQ(ran, (std::vector<std::string>{"a@4.000000", "b@4.000000"}));
    EXPECT_TRUE(dispatcher.runNext());
    EXPECT_FALSE(dispatcher.runNext());
}

struct Owner {
    int calls = 0;
    WeakPtrFactory<Owner> weakFactory{this};
};

TEST_F(VirtualDispatcherTest, WeaklyHeldOwnersGoneBeforeTheTaskRunsAreLeftAlone) {
    auto owner = std::make_unique<Owner>();
    const WeakPtr<Owner> weak = owner->weakFactory.weakPtr();
    dispatcher.main().after(1.0, bindWeak(weak, [](Owner& o) { ++o.calls; }));
    dispatcher.main().after(1.0, bindWeak(weak, [](Owner& o) { ++o.calls; }));
    dispatcher.advance(1.0);
    EXPECT_EQ(owner->calls, 2);
    dispatcher.main().after(1.0, bindWeak(weak, [](Owner& o) { ++o.calls; }));
    owner.reset();
    EXPECT_FALSE(weak);  // the task finds the owner gone
    dispatcher.advance(1.0);
}

TEST_F(VirtualDispatcherTest, BoundTasksDoNothingOnceTheFactoryIsGone) {
    int calls = 0;
    {
        Owner owner;
        dispatcher.main().after(1.0, owner.weakFactory.bind([&](Owner&) { ++calls; }));
        dispatcher.main().post(owner.weakFactory.bind([&](Owner&) { ++calls; }));
        dispatcher.runUntilIdle();
    }
    dispatcher.advance(2.0);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace ojovela::sim
