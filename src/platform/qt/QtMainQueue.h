#pragma once

#include <QObject>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "base/Dispatch.h"

class QSocketNotifier;

namespace ojovela::qt {

// The main queue on Qt's event loop: tasks run on the thread of the QCoreApplication, in the
// order they were posted, between the loop's other events. Every method may be called from any
// thread. Tasks still queued when the queue is destroyed are dropped.
//
// Tasks cross threads through this queue's own mutex, and a pipe only wakes the loop: Qt's
// cross-thread events would carry them past locks that race checkers cannot see.
class QtMainQueue final : public MainQueue {
  public:
    // On the main thread, with the QCoreApplication made.
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    const std::string& label() const override { return label_; }
    void async(Task task) override;
    void sync(Task task) override;
    void after(double seconds, Task task) override;
    std::unique_ptr<Timer> repeating(double interval, double tolerance, Task task) override;

  private:
    class QtTimer;
    void run(const Task& task) const;
    void drain();
    bool onMainThread() const;

    std::string label_ = "main";
    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool wakePending_ = false;
    int wakeFds_[2] = {-1, -1};
    // Main thread only.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ojovela::qt
