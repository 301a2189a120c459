#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "base/Clock.h"
#include "unlock/lockstate/SystemStatePort.h"

namespace ojovela {

// Questions about the session and the machine, each with a fixed answer when the platform
// cannot give one. Safe to call from any thread.
class SystemProbes {
  public:
    SystemProbes(SystemStatePort& port, const Clock& clock);

    // false when unknown.
    bool isScreenLocked() const;
    // nullopt when the session cannot tell, which is not the same as unlocked.
    std::optional<bool> screenLockedState() const;
    // The lock screen that shows, as far as the platform can tell.
    std::optional<LockScreenInfo> lockScreen() const;
    // A program that claims the screen without proving it is a lock screen, now.
    std::optional<LockScreenInfo> untrustedLockScreen() const;
    // +infinity when unknown.
    double hidIdleSeconds() const;
    // false (open) when unknown or there is no lid.
    bool isLidClosed() const;
    bool isDisplayAsleep() const;
    // Resets the system's idle timer and wakes the display; remembers when it succeeded.
    void declareUserActivity();
    // The distant past until the first successful declaration.
    Date lastUserActivityDeclared() const;
    // Does nothing when the platform offers no way to lock.
    void lockScreenNow();

    // +infinity when unknown.
    double secondsSinceLastEvent(EventSourceState state, InputEventType type) const;
    // +infinity when unknown.
    double secondsSinceAnyInput(EventSourceState state) const;
    // 0 when unknown; wraps at 2^32.
    std::uint32_t sessionKeyDownCounter() const;

  private:
    SystemStatePort& port_;
    const Clock& clock_;
    mutable std::mutex activityMutex_;
    Date lastUserActivityDeclared_;  // guarded by activityMutex_
};

}  // namespace ojovela
