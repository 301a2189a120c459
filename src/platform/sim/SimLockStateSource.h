#pragma once

#include <mutex>
#include <string>

#include "base/Dispatch.h"
#include "unlock/lockstate/LockStateSource.h"

namespace ojovela::sim {

// A lock-state source whose answer the test sets. Like the real ones, it tells of a change
// through the main queue, so nothing is seen before the dispatcher runs.
class SimLockStateSource final : public LockStateSource {
  public:
    SimLockStateSource(MainQueue& main, std::string label, Standing standing = Standing::witness)
        : main_(main), label_(std::move(label)), standing_(standing) {}

    // `proven`: the program proved it is a known lock screen (a real source proves it from the
    // program's executable).
    void set(LockAnswer answer, std::string name = {}, bool proven = true) {
        {
            std::lock_guard lock(mutex_);
            reading_ = {answer, {std::move(name), label_, proven}};
        }
        main_.post([this] { changed_.emit(); });
    }

    std::string label() const override { return label_; }
    Standing standing() const override { return standing_; }
    LockReading reading() const noexcept override {
        std::lock_guard lock(mutex_);
        return reading_;
    }
    Connection observe(std::function<void()> changed) override {
        return changed_.connect(std::move(changed));
    }

  private:
    MainQueue& main_;
    std::string label_;
    Standing standing_;
    mutable std::mutex mutex_;
    LockReading reading_;  // guarded by mutex_
    Signal<> changed_;
};

}  // namespace ojovela::sim
