#pragma once

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/linux/session/dbus/DBusSession.h"
#include "platform/linux/session/x11/X11Session.h"
#include "unlock/lockstate/LockStateCombiner.h"
#include "unlock/lockstate/SystemStatePort.h"

namespace ojovela::linux_platform {

// The session and machine state from the buses (lock state, lid, activity, locking) and the X
// server (idle time, display power, raw input times and the key-down counter). Either source
// may be null; its answers are then unknown. The lock state comes from `lock` (every source of
// the session combined), else from the buses alone.
class LinuxSystemState final : public SystemStatePort {
  public:
    LinuxSystemState(std::shared_ptr<X11Session> x11, std::shared_ptr<DBusSession> bus,
                     std::shared_ptr<const LockStateCombiner> lock = nullptr,
                     std::vector<std::string> userAdded = {})
        : x11_(std::move(x11)),
          bus_(std::move(bus)),
          lock_(std::move(lock)),
          userAdded_(std::move(userAdded)) {}

    std::optional<bool> screenLocked() noexcept override {
        if (lock_) return lock_->screenLocked();
        return bus_ ? bus_->screenLocked() : std::nullopt;
    }
    std::optional<LockScreenInfo> lockScreen() noexcept override {
        return lock_ ? lock_->lockScreen() : std::nullopt;
    }
    std::optional<LockScreenInfo> untrustedLockScreen() noexcept override {
        return lock_ ? lock_->untrusted() : std::nullopt;
    }
    std::vector<std::string> userAddedLockScreens() override { return userAdded_; }
    // A Wayland compositor's word on the last input: the X server (Xwayland) sees none of what
    // the lock screen takes.
    void setCompositorInput(std::function<std::optional<double>()> secondsSinceInput) {
        compositorInput_ = std::move(secondsSinceInput);
    }

    std::optional<double> hidIdleSeconds() noexcept override {
        return withCompositor(x11_ ? x11_->idleSeconds() : std::nullopt);
    }
    std::optional<bool> lidClosed() noexcept override {
        return bus_ ? bus_->lidClosed() : std::nullopt;
    }
    // Blanked by the screen saver, powered down by DPMS, or the machine going to sleep.
    bool displayAsleep() noexcept override {
        return (x11_ && x11_->displayAsleep()) || (bus_ && bus_->systemSleeping());
    }
    // Tells the screen saver and the X server; either taking it is enough.
    bool declareUserActivity() noexcept override {
        const bool saver = bus_ && bus_->simulateUserActivity();
        const bool server = x11_ && x11_->resetScreenSaver();
        return saver || server;
    }
    void lockScreenNow() noexcept override {
        if (bus_) bus_->lockScreenNow();
    }

    // The compositor does not say which device its input came from: it stands for a key, which
    // asks to enter, as a lock screen's own input is.
    std::optional<double> secondsSinceLastEvent(EventSourceState state,
                                                InputEventType type) noexcept override {
        const auto x = x11_ ? x11_->secondsSinceLastEvent(state, type) : std::nullopt;
        return type == InputEventType::keyDown ? withCompositor(x) : x;
    }
    std::optional<double> secondsSinceAnyInput(EventSourceState state) noexcept override {
        return withCompositor(x11_ ? x11_->secondsSinceAnyInput(state) : std::nullopt);
    }
    std::uint32_t sessionKeyDownCounter() noexcept override {
        return x11_ ? x11_->keyDownCounter() : 0;
    }

  private:
    std::optional<double> withCompositor(std::optional<double> x) const {
        const auto compositor = compositorInput_ ? compositorInput_() : std::nullopt;
        if (!compositor) return x;
        return x ? std::min(*x, *compositor) : compositor;
    }

    std::function<std::optional<double>()> compositorInput_;
    std::shared_ptr<X11Session> x11_;
    std::shared_ptr<DBusSession> bus_;
    std::shared_ptr<const LockStateCombiner> lock_;
    std::vector<std::string> userAdded_;
};

}  // namespace ojovela::linux_platform
