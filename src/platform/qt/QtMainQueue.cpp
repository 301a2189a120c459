#include "platform/qt/QtMainQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>

namespace ojovela::qt {

namespace {

std::chrono::milliseconds toMilliseconds(double seconds) {
    return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000.0));
}

// A repeating timer's state, shared by its handle (any thread) and the loop.
struct TimerState {
    std::atomic<bool> cancelled{false};
    QPointer<QTimer> timer;  // main thread only
};

}  // namespace

class QtMainQueue::QtTimer final : public Timer {
  public:
    QtTimer(QtMainQueue& queue, std::shared_ptr<TimerState> state)
        : queue_(queue), state_(std::move(state)) {}
    ~QtTimer() override {
        cancel();
        finish([](TimerState& state) {
            if (state.timer) state.timer->deleteLater();
        });
    }
    void cancel() override {
        state_->cancelled = true;
        finish([](TimerState& state) {
            if (state.timer) state.timer->stop();
        });
    }

  private:
    // Touches the QTimer on the main thread only.
    template <class F>
    void finish(F step) {
        if (queue_.onMainThread()) {
            step(*state_);
        } else {
            queue_.async([state = state_, step] { step(*state); });
        }
    }

    QtMainQueue& queue_;
    std::shared_ptr<TimerState> state_;
};

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) == 0) {
        notifier_ = std::make_unique<QSocketNotifier>(wakeFds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, context_.get(),
                         [this] { drain(); });
    }
}

QtMainQueue::~QtMainQueue() {
    notifier_.reset();
    context_.reset();
    for (int& fd : wakeFds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool QtMainQueue::onMainThread() const {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void QtMainQueue::run(const Task& task) const {
    const Queue::CurrentScope scope(this);
    task();
}

void QtMainQueue::async(Task task) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        wake = !wakePending_;
        wakePending_ = true;
    }
    if (wake) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakeFds_[1], &byte, 1);
    }
}

void QtMainQueue::drain() {
    char bytes[64];
    while (::read(wakeFds_[0], bytes, sizeof bytes) > 0) {
    }
    std::deque<Task> batch;
    {
        const std::lock_guard lock(mutex_);
        batch.swap(tasks_);
        wakePending_ = false;
    }
    // Tasks posted while these run wait for the next wake-up, after the loop's other events.
    for (const Task& task : batch) run(task);
}

void QtMainQueue::sync(Task task) {
    if (isCurrent() || onMainThread()) {
        run(task);
        return;
    }
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    async([&] {
        task();
        const std::lock_guard lock(mutex);
        done = true;
        doneChanged.notify_one();
    });
    std::unique_lock lock(mutex);
    doneChanged.wait(lock, [&] { return done; });
}

void QtMainQueue::after(double seconds, Task task) {
    const auto delay = toMilliseconds(seconds);
    auto schedule = [this, delay](Task task) {
        QTimer::singleShot(delay, Qt::PreciseTimer, context_.get(),
                           [this, task = std::move(task)] { run(task); });
    };
    if (onMainThread()) {
        schedule(std::move(task));
    } else {
        async([schedule, task = std::move(task)]() mutable { schedule(std::move(task)); });
    }
}

std::unique_ptr<Timer> QtMainQueue::repeating(double interval, double tolerance, Task task) {
    auto state = std::make_shared<TimerState>();
    auto start = [this, state, interval, tolerance, task = std::move(task)] {
        if (state->cancelled) return;
        auto* timer = new QTimer(context_.get());
        timer->setInterval(toMilliseconds(interval));
        // A coarse timer may fire up to 5 % late, which saves wake-ups where the caller allows.
        timer->setTimerType(tolerance >= 0.05 * interval ? Qt::CoarseTimer : Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, context_.get(), [this, state, task] {
            if (!state->cancelled) run(task);
        });
        state->timer = timer;
        timer->start();
    };
    if (onMainThread()) {
        start();
    } else {
        async(std::move(start));
    }
    return std::make_unique<QtTimer>(*this, state);
}

}  // namespace ojovela::qt
