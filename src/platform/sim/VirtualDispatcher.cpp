/*
 * Tasks posted to the virtual queues land in one set ordered by deadline and sequence number, and
 * `advance` or `runNext` takes them out one at a time and runs them on the calling thread. Virtual
 * time moves when a task is popped or an advance ends, so a task reads its own deadline from the
 * clock. One mutex guards the entries, the time and the lists of queues. It is not held while a
 * task runs, because tasks post work and read the clock, which lock it again.
 */
#include "platform/sim/VirtualDispatcher.h"

#include <utility>

namespace ojovela::sim {

class VirtualDispatcher::VirtualClock final : public Clock {
  public:
    explicit VirtualClock(const VirtualDispatcher& owner) : owner_(owner) {}
    Date now() const override {
        std::lock_guard lock(owner_.mutex_);
        return owner_.now_;
    }

  private:
    const VirtualDispatcher& owner_;
};

// The queue behaviour shared by the main queue and the other queues.
template <class Base>
class VirtualQueueOf : public Base {
  public:
    VirtualQueueOf(VirtualDispatcher& owner, std::string label)
        : owner_(owner), label_(std::move(label)) {}

    const std::string& label() const override { return label_; }
    void async(Task task) override { owner_.schedule(this, owner_.now(), std::move(task)); }
    void sync(Task task) override {
        // A `sync` from a task of this same queue runs in place; draining here would run later
        // tasks in the middle of the current one.
        if (this->isCurrent()) {
            task();
            return;
        }
        owner_.drain(this);
        typename Base::CurrentScope scope(this);
        task();
    }

  protected:
    VirtualDispatcher& owner_;

  private:
    std::string label_;
};

class VirtualDispatcher::VirtualQueue final : public VirtualQueueOf<Queue> {
    using VirtualQueueOf::VirtualQueueOf;
};

class VirtualDispatcher::VirtualTimer final : public Timer {
  public:
    explicit VirtualTimer(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
    ~VirtualTimer() override { cancel(); }
    // Raises the flag shared with the pending firing. That entry stays in the set, and in
    // `pendingCount`, until its deadline, where it returns without scheduling another.
    void cancel() override { *cancelled_ = true; }

  private:
    std::shared_ptr<bool> cancelled_;
};

class VirtualDispatcher::VirtualMainQueue final : public VirtualQueueOf<MainQueue> {
  public:
    explicit VirtualMainQueue(VirtualDispatcher& owner) : VirtualQueueOf(owner, "main") {}

    void after(double seconds, Task task) override {
        owner_.schedule(this, owner_.now() + seconds, std::move(task));
    }
    std::unique_ptr<Timer> repeating(double interval, double, Task task) override {
        auto cancelled = std::make_shared<bool>(false);
        // The firings share one Task, so state held by the callable carries over from one firing
        // to the next.
        scheduleFiring(owner_.now() + interval, interval, cancelled,
                       std::make_shared<Task>(std::move(task)));
        return std::make_unique<VirtualTimer>(cancelled);
    }

  private:
    // The tolerance is ignored: virtual firings are exact and never drift.
    void scheduleFiring(Date when, double interval, std::shared_ptr<bool> cancelled,
                        std::shared_ptr<Task> task) {
        // The next deadline is counted from this one, not from the clock: started at 100 with
        // interval 0.5, the timer fires at 100.5, 101 and 101.5.
        owner_.schedule(this, when, [this, when, interval, cancelled, task] {
            if (*cancelled) return;
            // Scheduled before the task runs, so a task that cancels its own timer still stops
            // this next firing through the flag.
            scheduleFiring(when + interval, interval, cancelled, task);
            (*task)();
        });
    }
};

VirtualDispatcher::VirtualDispatcher(Date start)
    : now_(start),
      clock_(std::make_unique<VirtualClock>(*this)),
      main_(std::make_unique<VirtualMainQueue>(*this)) {}

VirtualDispatcher::~VirtualDispatcher() {
    // Tasks may own objects whose destructors post work; drop them outside the lock.
    std::set<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        // The swap leaves `entries_` empty but usable, so work posted by those destructors can
        // still be inserted; it is discarded without running.
        dropped.swap(entries_);
    }
}

MainQueue& VirtualDispatcher::main() {
    return *main_;
}

// Like a real queue, one released by its owner still runs what was queued on it: it is kept
// until the dispatcher ends when tasks for it are pending.
std::shared_ptr<Queue> VirtualDispatcher::serialQueue(std::string label, QoS) {
    // The deleter hands the queue to `release` and uses `this`, so the dispatcher must outlive the
    // pointers it gives out.
    return std::shared_ptr<VirtualQueue>(new VirtualQueue(*this, std::move(label)),
                                         [this](VirtualQueue* queue) { release(queue); });
}

void VirtualDispatcher::release(VirtualQueue* queue) {
    // Declared before the lock, so a queue that is not kept is destroyed after the mutex is free
    // again.
    std::unique_ptr<VirtualQueue> owned(queue);
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        // Entries hold plain queue pointers, so a single pending one is reason enough to keep the
        // queue alive.
        if (entry.queue == queue) {
            released_.push_back(std::move(owned));
            return;
        }
    }
}

Queue& VirtualDispatcher::global(QoS qos) {
    std::lock_guard lock(mutex_);
    auto& queue = globals_[qos];
    if (!queue) queue = std::make_unique<VirtualQueue>(*this, "global");
    return *queue;
}

const Clock& VirtualDispatcher::clock() const {
    return *clock_;
}

void VirtualDispatcher::schedule(const Queue* queue, Date deadline, Task task) {
    std::lock_guard lock(mutex_);
    // The sequence number makes tasks with equal deadlines run in posting order, and keeps the set
    // from dropping the second as a duplicate.
    entries_.insert(Entry{deadline, nextSequence_++, queue, std::move(task)});
}

bool VirtualDispatcher::popDue(Date limit, Entry& out) {
    // The previous task goes first, outside the lock: what it owns may release a queue.
    out = Entry{};
    std::lock_guard lock(mutex_);
    if (entries_.empty() || entries_.begin()->deadline > limit) return false;
    auto node = entries_.extract(entries_.begin());
    out = std::move(node.value());
    // A task posted with a deadline already past runs without turning the clock back.
    if (out.deadline > now_) now_ = out.deadline;
    return true;
}

void VirtualDispatcher::run(Entry& entry) {
    Queue::CurrentScope scope(entry.queue);
    entry.task();
}

// A serial queue's tasks posted before a `sync` run before the synchronous task.
void VirtualDispatcher::drain(const Queue* queue) {
    for (;;) {
        Entry entry;
        {
            std::lock_guard lock(mutex_);
            // The search restarts after each task, since the task may have added or removed
            // entries. Later deadlines and other queues' tasks stay where they are.
            auto it = entries_.begin();
            while (it != entries_.end() && !(it->queue == queue && it->deadline <= now_)) ++it;
            if (it == entries_.end()) return;
            entry = std::move(entries_.extract(it).value());
        }
        run(entry);
    }
}

void VirtualDispatcher::advance(double seconds) {
    Date target;
    {
        std::lock_guard lock(mutex_);
        // Fixed before any task runs: `advance(10)` at 100 ends at 110, and also runs what tasks
        // post for up to 110.
        target = now_ + seconds;
    }
    Entry entry;
    while (popDue(target, entry)) run(entry);
    std::lock_guard lock(mutex_);
    // A task may itself have advanced the time beyond the target, so the clock is only moved
    // forward.
    if (target > now_) now_ = target;
}

bool VirtualDispatcher::runNext() {
    Date next = nextDeadline();
    if (next == Date::distantFuture()) return false;
    Entry entry;
    while (popDue(next, entry)) run(entry);
    return true;
}

std::size_t VirtualDispatcher::pendingCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

Date VirtualDispatcher::nextDeadline() const {
    std::lock_guard lock(mutex_);
    return entries_.empty() ? Date::distantFuture() : entries_.begin()->deadline;
}

}  // namespace ojovela::sim
