/*
 * Runs queued tasks on worker threads, or on the thread that calls `run`. A WorkerQueue shares a
 * locked deque with its workers, which leave once it is stopping and drained. RunLoopMainQueue
 * orders its tasks by deadline and then by sequence number, so immediate, delayed and repeating
 * work all pass through `schedule`. In both, `sync` runs the task in place when already on the
 * queue and otherwise blocks, so some thread must be serving the queue.
 */
#include "base/ThreadDispatch.h"

#include <atomic>

namespace ojovela {

namespace {

// Runs `task` on `queue` and blocks until it has run. The worker signals while it holds the
// lock, so the waiter cannot return and free the lock before the worker is done with it.
void runAndWait(Queue& queue, Task task) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    queue.async([&] {
        task();
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
}

}  // namespace

WorkerQueue::WorkerQueue(std::string label, unsigned threads)
    : label_(std::move(label)), state_(std::make_shared<State>()) {
    // Each worker holds its own reference to the state, which lets a detached one finish after
    // this object is gone.
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back(work, this, state_);
}

WorkerQueue::~WorkerQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    for (auto& thread : threads_) {
        // True when one of the queue's own tasks destroys it; a thread cannot join itself.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // the worker owns the state and ends after this task
        } else {
            thread.join();
        }
    }
}

void WorkerQueue::async(Task task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
    }
    state_->wake.notify_one();
}

void WorkerQueue::sync(Task task) {
    // On a serial queue, waiting here would block the only thread able to run the task.
    if (isCurrent()) {
        task();
        return;
    }
    runAndWait(*this, std::move(task));
}

void WorkerQueue::work(const Queue* queue, std::shared_ptr<State> state) {
    CurrentScope scope(queue);
    for (;;) {
        Task task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            // Stopping does not end the loop by itself: what is still queued runs first.
            if (state->tasks.empty()) return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        // Runs without the lock, so the task may queue more work here.
        task();
    }
}

class RunLoopMainQueue::LoopTimer final : public Timer {
  public:
    explicit LoopTimer(std::shared_ptr<std::atomic<bool>> cancelled)
        : cancelled_(std::move(cancelled)) {}
    ~LoopTimer() override { cancel(); }
    // The queued entry stays until its deadline, then sees the flag and neither runs the task nor
    // schedules another firing.
    void cancel() override { *cancelled_ = true; }

  private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

RunLoopMainQueue::RunLoopMainQueue(const Clock& clock) : clock_(clock) {}

RunLoopMainQueue::~RunLoopMainQueue() = default;

void RunLoopMainQueue::schedule(Date deadline, Task task) {
    {
        std::lock_guard lock(mutex_);
        entries_.push(Entry{deadline, nextSequence_++, std::move(task)});
    }
    wake_.notify_one();
}

void RunLoopMainQueue::async(Task task) {
    schedule(clock_.now(), std::move(task));
}

void RunLoopMainQueue::sync(Task task) {
    if (isCurrent()) {
        task();
        return;
    }
    runAndWait(*this, std::move(task));
}

void RunLoopMainQueue::after(double seconds, Task task) {
    schedule(clock_.now() + seconds, std::move(task));
}

void RunLoopMainQueue::scheduleFiring(Date when, double interval,
                                      std::shared_ptr<std::atomic<bool>> cancelled,
                                      std::shared_ptr<Task> task) {
    // Every firing queues its successor, so the callable and the flag are shared between entries
    // rather than moved along.
    schedule(when, [this, when, interval, cancelled, task] {
        if (*cancelled) return;
        // The next firing keeps to the original grid, so late firings do not drift.
        Date next = when + interval;
        // With an interval of 1, a firing due at 10 that runs at 12.5 skips 11 and 12 and is next
        // due at 13. The interval must be above zero for the loop to end.
        const Date now = clock_.now();
        while (next <= now) next = next + interval;
        scheduleFiring(next, interval, cancelled, task);
        (*task)();
    });
}

std::unique_ptr<Timer> RunLoopMainQueue::repeating(double interval, double, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    scheduleFiring(clock_.now() + interval, interval, cancelled,
                   std::make_shared<Task>(std::move(task)));
    // The caller has to keep this object for as long as the firings are wanted, since destroying
    // it cancels them.
    return std::make_unique<LoopTimer>(cancelled);
}

void RunLoopMainQueue::run() {
    CurrentScope scope(this);
    std::unique_lock lock(mutex_);
    quitting_ = false;
    while (!quitting_) {
        if (entries_.empty()) {
            // An early wake does no harm: the loop checks `quitting_` and the top entry afresh.
            wake_.wait(lock);
            continue;
        }
        const double wait = entries_.top().deadline - clock_.now();
        if (wait > 0) {
            wake_.wait_for(lock, std::chrono::duration<double>(wait));
            continue;
        }
        // `top` is const, hence the cast. Moving the task out leaves the deadline and sequence
        // intact, so the heap order still holds for `pop`.
        Task task = std::move(const_cast<Entry&>(entries_.top()).task);
        entries_.pop();
        lock.unlock();
        task();
        lock.lock();
    }
}

void RunLoopMainQueue::quit() {
    {
        std::lock_guard lock(mutex_);
        // Takes effect once the current task returns; entries not yet run stay queued.
        quitting_ = true;
    }
    wake_.notify_all();
}

ThreadDispatcher::ThreadDispatcher(MainQueue& main, const Clock& clock)
    : main_(main), clock_(clock), pool_("global", 4) {}

std::shared_ptr<Queue> ThreadDispatcher::serialQueue(std::string label, QoS) {
    return std::make_shared<WorkerQueue>(std::move(label), 1);
}

Queue& ThreadDispatcher::global(QoS) {
    return pool_;
}

}  // namespace ojovela
