#include "platform/qt/QtMainQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace ojovela::qt {
namespace {

class QtMainQueueThreadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qt-main-queue-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app = new QCoreApplication(argc, argv);
    }

    // Runs the event loop until `done` holds; every wait ends by a condition, not a time.
    template <class Condition>
    void runUntil(Condition done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    static inline QCoreApplication* app = nullptr;
    QtMainQueue queue;
};

TEST_F(QtMainQueueThreadTest, TasksFromManyThreadsRunOnTheMainThreadInTheirOrder) {
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::mutex mutex;
    std::map<int, std::vector<int>> seen;
    std::atomic<int> offMain{0};
    std::atomic<int> notCurrent{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                queue.post([&, t, i] {
                    if (QThread::currentThread() != app->thread()) ++offMain;
                    if (!queue.isCurrent()) ++notCurrent;
                    const std::lock_guard lock(mutex);
                    seen[t].push_back(i);
                });
            }
        });
    }
    for (auto& poster : posters) poster.join();
    runUntil([&] {
        const std::lock_guard lock(mutex);
        std::size_t total = 0;
        for (const auto& [t, list] : seen) total += list.size();
        return total == threads * perThread;
    });

    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(notCurrent, 0);
    for (const auto& [t, list] : seen) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << "thread " << t;
    }
}

TEST_F(QtMainQueueThreadTest, SyncFromAWorkerWaitsForEarlierTasksAndInlineOnTheMainThread) {
    std::vector<int> order;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        queue.post([&] { order.push_back(1); });
        queue.sync([&] { order.push_back(2); });
        returned = true;
        queue.post([] {});  // wakes the loop that waits for `returned`
    });
    runUntil([&] { return returned.load(); });
    worker.join();
    queue.sync([&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(QtMainQueueThreadTest, DelayedTasksAndTimersPostedFromAWorkerRunOnTheMainThread) {
    std::atomic<int> delayed{0};
    std::atomic<int> firings{0};
    std::atomic<bool> wrongThread{false};
    std::unique_ptr<Timer> timer;
    std::thread worker([&] {
        queue.after(0.001, [&] {
            wrongThread = wrongThread || QThread::currentThread() != app->thread();
            ++delayed;
        });
        timer = queue.repeating(0.001, 0, [&] {
            wrongThread = wrongThread || QThread::currentThread() != app->thread();
            ++firings;
        });
    });
    worker.join();
    runUntil([&] { return delayed == 1 && firings >= 3; });
    timer->cancel();
    const int atCancel = firings;
    // A task posted after the cancel runs after any firing already queued; none follows it.
    bool drained = false;
    queue.post([&] { drained = true; });
    runUntil([&] { return drained; });
    queue.post([&] { drained = false; });
    runUntil([&] { return !drained; });
    EXPECT_LE(firings, atCancel + 1);
    EXPECT_FALSE(wrongThread);
    timer.reset();
}

TEST_F(QtMainQueueThreadTest, TasksQueuedForADestroyedQueueAreDropped) {
    auto doomed = std::make_unique<QtMainQueue>();
    std::atomic<int> ran{0};
    std::thread worker([&] { doomed->post([&] { ++ran; }); });
    worker.join();
    doomed.reset();
    bool after = false;
    queue.post([&] { after = true; });
    runUntil([&] { return after; });
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace ojovela::qt
