/*
 * Runs the worker queues and the main-thread loop with real threads, checking order, mutual
 * exclusion, inline sync, self-release, timers and hand-over to the main thread. Tasks write to
 * locals captured by reference, so the tests wait before reading them: through sync, a flag, a
 * condition variable or the loop's return. The loop returns once a task or another thread calls
 * quit.
 */
#include "base/ThreadDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ojovela {
namespace {

// A one-shot signal between threads that ThreadSanitizer can see through (futex-based futures
// it cannot).
class Flag {
  public:
    void set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        // Notifying under the lock keeps a waiter from returning, and so from destroying the flag,
        // before notify_all is done.
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return set_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

TEST(WorkerQueueThreadTest, SerialQueueRunsEachProducersTasksInOrderOneAtATime) {
    WorkerQueue queue(queues::keychain, 1);
    constexpr int producers = 4, perProducer = 500;
    std::vector<std::vector<int>> seen(producers);
    std::atomic<int> running{0};
    bool overlapped = false;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                queue.async([&, p, i] {
                    if (running.fetch_add(1) != 0) overlapped = true;
                    seen[p].push_back(i);
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (auto& t : threads) t.join();
    // With the producers joined, all 2000 tasks are queued, so on a one-thread queue this empty
    // task returns only after they have run and their writes can be read.
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), static_cast<std::size_t>(perProducer));
        for (int i = 0; i < perProducer; ++i) EXPECT_EQ(list[i], i);
    }
}

TEST(WorkerQueueThreadTest, SyncFromTheQueueItselfRunsInline) {
    WorkerQueue queue(queues::log, 1);
    Flag done;
    bool ran = false;
    queue.async([&] {
        // Waiting here for the queue's single thread would be a task waiting for itself, and done
        // would stay unset.
        queue.sync([&] { ran = queue.isCurrent(); });
        done.set();
    });
    done.wait();
    EXPECT_TRUE(ran);
}

TEST(WorkerQueueThreadTest, AQueueReleasedByItsOwnTaskDoesNotDeadlock) {
    auto queue = std::make_shared<WorkerQueue>(queues::camera, 1);
    Flag done;
    queue->async([&done, held = queue]() mutable {
        held.reset();
        done.set();
    });
    // If this reset comes before the task's, the task drops the last reference and the queue is
    // destroyed on its own thread.
    queue.reset();
    done.wait();
}

TEST(WorkerQueueThreadTest, ConcurrentPoolRunsTasksOnSeveralThreads) {
    WorkerQueue pool("global", 2);
    std::mutex mutex;
    std::condition_variable changed;
    // inside only grows, so both tasks can see it at 2; the ten-second limit turns a pool that
    // runs one task at a time into a failed count instead of a hang.
    int inside = 0, finished = 0, metTheOther = 0;
    auto task = [&] {
        std::unique_lock lock(mutex);
        ++inside;
        changed.notify_all();
        // Only two tasks running at once can both get past this wait.
        if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside == 2; })) {
            ++metTheOther;
        }
        ++finished;
        changed.notify_all();
    };
    pool.async(task);
    pool.async(task);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return finished == 2; });
    EXPECT_EQ(metTheOther, 2);
}

TEST(RunLoopMainQueueThreadTest, RunsPostedAndDelayedTasksInDeadlineOrder) {
    RunLoopMainQueue main;
    std::vector<std::string> ran;
    std::thread poster([&] { main.post([&] { ran.push_back("posted"); }); });
    poster.join();
    // The later deadline is queued first, so the result shows order by deadline and not by
    // posting.
    main.after(0.03, [&] {
        ran.push_back("late");
        main.quit();
    });
    main.after(0.01, [&] { ran.push_back("early"); });
    main.run();
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "early", "late"}));
}

TEST(RunLoopMainQueueThreadTest, RepeatingTimerStopsWhenCancelled) {
    RunLoopMainQueue main;
    int fired = 0;
    std::unique_ptr<Timer> timer;
    timer = main.repeating(0.005, 0.001, [&] {
        if (++fired == 3) {
            timer->cancel();
            // The loop runs on for a while after the cancel; quitting at once would hide a fourth
            // firing.
            main.after(0.02, [&] { main.quit(); });
        }
    });
    main.run();
    EXPECT_EQ(fired, 3);
}

TEST(RunLoopMainQueueThreadTest, SyncFromAnotherThreadWaitsForTheLoop) {
    RunLoopMainQueue main;
    std::atomic<bool> onMain{false};
    std::thread worker([&] {
        main.sync([&] { onMain = main.isCurrent(); });
        main.quit();
    });
    main.run();
    worker.join();
    EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace ojovela
