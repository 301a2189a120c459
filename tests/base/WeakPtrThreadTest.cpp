#include "base/WeakPtr.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "base/ThreadDispatch.h"

namespace ojovela {
namespace {

// Every task gets the same deadline, so the loop runs them in the order they were posted.
class FrozenClock final : public Clock {
  public:
    Date now() const override { return Date(0); }
};

struct Owner {
    WeakPtrFactory<Owner> weakFactory{this};
};

// Worker threads copy the owner's weak pointer and send work bound to it to the main thread,
// while the main thread destroys the owner halfway through one worker's stream. The work
// sent after that must find the owner gone; everything before it must reach it.
TEST(WeakPtrThreadTest, WorkFromOtherThreadsStopsReachingTheOwnerOnceItIsGone) {
    const FrozenClock clock;
    RunLoopMainQueue main(clock);
    std::optional<Owner> owner(std::in_place);
    const WeakPtr<Owner> weak = owner->weakFactory.weakPtr();

    constexpr int workers = 4, perWorker = 400;
    bool destroyed = false;  // main thread only, like everything below
    int reached = 0, late = 0, ran = 0, finished = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < perWorker; ++i) {
                if (w == 0 && i == perWorker / 2) {
                    main.async([&] {
                        owner.reset();
                        destroyed = true;
                    });
                }
                const WeakPtr<Owner> copy = weak;  // copied on this thread
                Task task = bindWeak(copy, [&](Owner&) { ++(destroyed ? late : reached); });
                main.async([&, task = std::move(task)] {
                    ++ran;
                    task();
                });
            }
            main.async([&] {
                if (++finished == workers) main.quit();
            });
        });
    }
    main.run();
    for (auto& thread : threads) thread.join();

    EXPECT_TRUE(destroyed);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(ran, workers * perWorker);
    // At least the first worker's first half came before the owner went, its second half after.
    EXPECT_GE(reached, perWorker / 2);
    EXPECT_LE(reached, ran - perWorker / 2);
}

}  // namespace
}  // namespace ojovela
