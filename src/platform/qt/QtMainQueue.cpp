#include "platform/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace ojovela::qt {

namespace {

std::chrono::milliseconds toMilliseconds(double seconds) {
    return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000.0));
}

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

// A QTimer that lives on the main thread. Cancelling from another thread asks the main thread
// to stop it; destroying it there too, so that the QTimer dies on its own thread.
class QtMainQueue::QtTimer final : public Timer {
  public:
    explicit QtTimer(QTimer* timer) : timer_(timer) {}
    ~QtTimer() override {
        cancel();
        if (timer_) timer_->deleteLater();
    }
    void cancel() override {
        if (!timer_) return;
        if (onMainThread()) {
            timer_->stop();
        } else {
            QMetaObject::invokeMethod(timer_, &QTimer::stop, Qt::QueuedConnection);
        }
    }

  private:
    QPointer<QTimer> timer_;
};

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        context_->moveToThread(app->thread());
    }
}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::run(const Task& task) const {
    const Queue::CurrentScope scope(this);
    task();
}

void QtMainQueue::async(Task task) {
    QMetaObject::invokeMethod(
        context_.get(), [this, task = std::move(task)] { run(task); }, Qt::QueuedConnection);
}

void QtMainQueue::sync(Task task) {
    if (isCurrent() || onMainThread()) {
        run(task);
        return;
    }
    QMetaObject::invokeMethod(
        context_.get(), [this, &task] { run(task); }, Qt::BlockingQueuedConnection);
}

void QtMainQueue::after(double seconds, Task task) {
    const auto delay = toMilliseconds(seconds);
    if (!onMainThread()) {
        async([this, delay, task = std::move(task)]() mutable {
            QTimer::singleShot(delay, Qt::PreciseTimer, context_.get(),
                               [this, task = std::move(task)] { run(task); });
        });
        return;
    }
    QTimer::singleShot(delay, Qt::PreciseTimer, context_.get(),
                       [this, task = std::move(task)] { run(task); });
}

std::unique_ptr<Timer> QtMainQueue::repeating(double interval, double tolerance, Task task) {
    auto* timer = new QTimer;
    timer->moveToThread(context_->thread());
    timer->setParent(context_.get());
    timer->setInterval(toMilliseconds(interval));
    // A coarse timer may fire up to 5 % late, which saves wake-ups where the caller allows it.
    timer->setTimerType(tolerance >= 0.05 * interval ? Qt::CoarseTimer : Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, context_.get(),
                     [this, task = std::move(task)] { run(task); });
    if (onMainThread()) {
        timer->start();
    } else {
        QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
    return std::make_unique<QtTimer>(timer);
}

}  // namespace ojovela::qt
