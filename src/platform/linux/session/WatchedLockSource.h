#pragma once

#include <mutex>
#include <string>

#include "platform/linux/session/PostedSignal.h"
#include "unlock/lockstate/LockStateSource.h"

namespace ojovela::linux_platform {

// A lock-state source set from an adapter's own thread, read from any thread, and telling of
// its changes on the main queue. Shared, so that it may outlive the adapter that sets it.
class WatchedLockSource final : public LockStateSource {
  public:
    WatchedLockSource(MainQueue& main, std::string label, Standing standing = Standing::witness)
        : label_(std::move(label)), standing_(standing), changed_(main) {}

    // Tells only of a change.
    void set(LockReading reading) {
        {
            std::lock_guard lock(mutex_);
            if (reading == reading_) return;
            reading_ = std::move(reading);
        }
        changed_.post();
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
    std::string label_;
    Standing standing_;
    mutable std::mutex mutex_;
    LockReading reading_;  // guarded by mutex_
    PostedSignal<> changed_;
};

}  // namespace ojovela::linux_platform
