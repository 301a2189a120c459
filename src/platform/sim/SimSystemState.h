#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "base/Clock.h"
#include "unlock/lockstate/SystemStatePort.h"

namespace ojovela::sim {

// A scripted session and machine. Every answer is set by the test; all members are safe to use
// from several threads.
class SimSystemState final : public SystemStatePort {
  public:
    std::optional<bool> screenLocked() noexcept override;
    std::optional<LockScreenInfo> lockScreen() noexcept override;
    std::optional<LockScreenInfo> untrustedLockScreen() noexcept override;
    std::vector<std::string> userAddedLockScreens() override;
    std::optional<double> hidIdleSeconds() noexcept override;
    std::optional<bool> lidClosed() noexcept override;
    bool displayAsleep() noexcept override;
    bool declareUserActivity() noexcept override;
    void lockScreenNow() noexcept override;
    std::optional<double> secondsSinceLastEvent(EventSourceState state,
                                                InputEventType type) noexcept override;
    std::optional<double> secondsSinceAnyInput(EventSourceState state) noexcept override;
    std::uint32_t sessionKeyDownCounter() noexcept override;

    void setScreenLocked(std::optional<bool> locked);
    void setLockScreen(std::optional<LockScreenInfo> info);
    void setUntrustedLockScreen(std::optional<LockScreenInfo> info);
    void setUserAddedLockScreens(std::vector<std::string> paths);
    void setHidIdleSeconds(std::optional<double> seconds);
    void setLidClosed(std::optional<bool> closed);
    void setDisplayAsleep(bool asleep);
    void setDeclarationAccepted(bool accepted);
    void setSecondsSinceLastEvent(EventSourceState state, InputEventType type,
                                  std::optional<double> seconds);
    void setSecondsSinceAnyInput(EventSourceState state, std::optional<double> seconds);
    void setSessionKeyDownCounter(std::uint32_t value);

    // Dated input: once a clock is followed, an event can be given by when it happened, and
    // the answer grows as the clock moves on. A dated answer and a fixed one for the same
    // question replace each other.
    void followClock(const Clock& clock);
    void setLastEventAt(EventSourceState state, InputEventType type, Date when);
    void setLastInputAt(EventSourceState state, Date when);
    void setHidLastInputAt(Date when);
    // Called by `screenLocked` before it answers, with how many times it was asked before; a
    // test can unlock the session at a chosen moment from here.
    void onScreenLockedQuery(std::function<void(int queries)> hook);

    int declarations() const;
    int lockRequests() const;
    int screenLockedQueries() const;

  private:
    // Seconds either fixed or counted from a date on the followed clock.
    struct Age {
        double seconds = 0;
        std::optional<Date> since;
        double at(Date now) const { return since ? now - *since : seconds; }
    };
    Date now() const;  // the followed clock, without mutex_ held

    mutable std::mutex mutex_;
    const Clock* clock_ = nullptr;
    std::optional<bool> screenLocked_ = false;
    // A lock screen that proved itself, so that typing has somewhere to go unless a test says
    // otherwise.
    std::optional<LockScreenInfo> lockScreen_ = LockScreenInfo{"simulada", "simulación", true};
    std::optional<LockScreenInfo> untrusted_;
    std::vector<std::string> userAdded_;
    std::optional<Age> hidIdle_;
    std::optional<bool> lidClosed_;
    bool displayAsleep_ = false;
    bool declarationAccepted_ = true;
    std::map<std::pair<EventSourceState, InputEventType>, Age> sinceEvent_;
    std::map<EventSourceState, Age> sinceAnyInput_;
    std::uint32_t keyDownCounter_ = 0;
    std::function<void(int)> lockedQueryHook_;
    int declarations_ = 0;
    int lockRequests_ = 0;
    int screenLockedQueries_ = 0;
};

}  // namespace ojovela::sim
