#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "base/Dispatch.h"

namespace ojovela::qt {

// The main queue on Qt's event loop: tasks run on the thread of the QCoreApplication, in the
// order they were posted, between the loop's other events. `async` and `sync` may be called from
// any thread; `after` and `repeating` too, and their timers are cancelled on the main thread.
// Tasks still queued when the queue is destroyed are dropped.
class QtMainQueue final : public MainQueue {
  public:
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

    std::string label_ = "main";
    // Lives on the main thread; queued calls addressed to it die with it.
    std::unique_ptr<QObject> context_;
};

}  // namespace ojovela::qt
