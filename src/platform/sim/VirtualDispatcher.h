#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/Dispatch.h"

namespace ojovela::sim {

// One virtual timeline drives the clock, the main queue, serial and global queues. Nothing
// runs until the test calls `advance` or `runUntilIdle`; then every task due runs in
// (deadline, sequence) order on the calling thread, so a test of "ten seconds later" takes
// microseconds and always behaves the same.
class VirtualDispatcher final : public Dispatcher {
  public:
    // 2027-01-15 08:00 UTC: a Friday morning, far from the distant past.
    static constexpr double defaultStart = 1'800'000'000.0;

    explicit VirtualDispatcher(Date start = Date(defaultStart));
    ~VirtualDispatcher() override;

    MainQueue& main() override;
    std::shared_ptr<Queue> serialQueue(std::string label, QoS qos) override;
    Queue& global(QoS qos) override;
    const Clock& clock() const override;

    // Runs everything due within the next `seconds`, in order, and ends with the clock there.
    void advance(double seconds);
    // Runs everything due now, including tasks those tasks post for now.
    void runUntilIdle() { advance(0); }
    // Advances to the next due task and runs it with all others due at the same time; returns
    // false when nothing is scheduled.
    bool runNext();

    std::size_t pendingCount() const;
    // Date of the earliest scheduled task, or the distant future.
    Date nextDeadline() const;

  private:
    class VirtualClock;
    class VirtualQueue;
    class VirtualMainQueue;
    class VirtualTimer;
    template <class Base>
    friend class VirtualQueueOf;

    struct Entry {
        Date deadline;
        std::uint64_t sequence;
        const Queue* queue;
        mutable Task task;
        bool operator<(const Entry& other) const {
            if (deadline != other.deadline) return deadline < other.deadline;
            return sequence < other.sequence;
        }
    };

    void schedule(const Queue* queue, Date deadline, Task task);
    void drain(const Queue* queue);  // runs the queue's due tasks, for sync
    bool popDue(Date limit, Entry& out);
    void run(Entry& entry);
    void release(VirtualQueue* queue);

    mutable std::mutex mutex_;
    std::set<Entry> entries_;
    std::uint64_t nextSequence_ = 0;
    Date now_;
    std::unique_ptr<VirtualClock> clock_;
    std::unique_ptr<VirtualMainQueue> main_;
    std::map<QoS, std::unique_ptr<VirtualQueue>> globals_;
    std::vector<std::unique_ptr<VirtualQueue>> released_;
};

}  // namespace ojovela::sim
