#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "base/Dispatch.h"

namespace ojovela {

// A queue backed by its own worker threads: serial with one thread, concurrent with more.
// Destroying it lets the workers finish what is queued; it waits for them unless it is
// destroyed by one of its own tasks.
class WorkerQueue final : public Queue {
  public:
    WorkerQueue(std::string label, unsigned threads);
    ~WorkerQueue() override;

    const std::string& label() const override { return label_; }
    void async(Task task) override;
    void sync(Task task) override;

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks;
        bool stopping = false;
    };
    static void work(const Queue* queue, std::shared_ptr<State> state);

    std::string label_;
    std::shared_ptr<State> state_;
    std::vector<std::thread> threads_;
};

// A main queue run by whichever thread calls `run`, until `quit`. The command-line tools and
// the real-thread tests use it; the application's main queue runs on the UI toolkit's loop.
class RunLoopMainQueue final : public MainQueue {
  public:
    explicit RunLoopMainQueue(const Clock& clock = SystemClock::instance());
    ~RunLoopMainQueue() override;

    const std::string& label() const override { return label_; }
    void async(Task task) override;
    void sync(Task task) override;
    void after(double seconds, Task task) override;
    std::unique_ptr<Timer> repeating(double interval, double tolerance, Task task) override;

    // Runs tasks as they fall due until `quit` is called.
    void run();
    void quit();

  private:
    class LoopTimer;
    struct Entry {
        Date deadline;
        std::uint64_t sequence;
        Task task;
        bool operator>(const Entry& other) const {
            if (deadline != other.deadline) return deadline > other.deadline;
            return sequence > other.sequence;
        }
    };
    void schedule(Date deadline, Task task);
    void scheduleFiring(Date when, double interval, std::shared_ptr<std::atomic<bool>> cancelled,
                        std::shared_ptr<Task> task);

    const Clock& clock_;
    std::string label_ = "main";
    std::mutex mutex_;
    std::condition_variable wake_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> entries_;
    std::uint64_t nextSequence_ = 0;
    bool quitting_ = false;
};

// The production dispatcher: a given main queue, one serial thread per named queue and one
// shared pool for the global queues.
class ThreadDispatcher final : public Dispatcher {
  public:
    explicit ThreadDispatcher(MainQueue& main, const Clock& clock = SystemClock::instance());

    MainQueue& main() override { return main_; }
    std::shared_ptr<Queue> serialQueue(std::string label, QoS qos) override;
    Queue& global(QoS qos) override;
    const Clock& clock() const override { return clock_; }

  private:
    MainQueue& main_;
    const Clock& clock_;
    WorkerQueue pool_;
};

}  // namespace ojovela
