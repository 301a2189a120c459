#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/Clock.h"

namespace ojovela {

using Task = std::function<void()>;

// Quality of service of a queue; real implementations may map it to thread priorities.
enum class QoS { userInteractive, userInitiated, defaultQoS, utility, background };

// A queue of tasks. Serial queues run one task at a time in order; global queues are concurrent.
class Queue {
  public:
    virtual ~Queue() = default;

    virtual const std::string& label() const = 0;
    virtual void async(Task task) = 0;
    // Runs `task` on the queue and waits for it. On a serial queue every task queued
    // earlier runs first. Called from the queue itself, it runs the task inline.
    virtual void sync(Task task) = 0;

    // True while the calling thread runs a task of this queue.
    bool isCurrent() const { return current() == this; }
    static const Queue* current();

    // For queue implementations: marks the calling thread as running a task of `queue` for
    // the scope's lifetime.
    class CurrentScope {
      public:
        explicit CurrentScope(const Queue* queue);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

      private:
        const Queue* previous_;
    };
};

// A repeating timer; destroying it cancels it.
class Timer {
  public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
};

class MainQueue : public Queue {
  public:
    void post(Task task) { async(std::move(task)); }
    // Runs `task` on the main queue `seconds` from now. Delayed steps are never cancelled:
    // each re-tests the state it needs when it runs.
    virtual void after(double seconds, Task task) = 0;
    // Runs `task` every `interval` seconds until the returned timer is cancelled or destroyed.
    // The platform may delay a firing by up to `tolerance` to save power.
    [[nodiscard]] virtual std::unique_ptr<Timer> repeating(double interval, double tolerance,
                                                           Task task) = 0;
};

// Where work runs: the main queue, named serial queues, global concurrent queues and the clock
// they share.
class Dispatcher {
  public:
    virtual ~Dispatcher() = default;
    virtual MainQueue& main() = 0;
    virtual std::shared_ptr<Queue> serialQueue(std::string label, QoS qos) = 0;
    virtual Queue& global(QoS qos) = 0;
    virtual const Clock& clock() const = 0;

    Date now() const { return clock().now(); }
};

// Queue labels used across the system.
namespace queues {
inline constexpr const char* camera = "brasquel.ojovela.camera";
inline constexpr const char* log = "brasquel.ojovela.log";
inline constexpr const char* keychain = "brasquel.ojovela.keychain";
}  // namespace queues

}  // namespace ojovela
