#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "unlock/lockstate/LockScreen.h"

namespace ojovela {

// Kinds of input events whose last occurrence the window system can date. The core only
// compares them; adapters map them to their own event types.
enum class InputEventType {
    leftMouseDown,
    rightMouseDown,
    otherMouseDown,
    keyDown,
    flagsChanged,
    mouseMoved,
    leftMouseDragged,
    scrollWheel,
    systemDefined,  // media, volume and brightness keys
};

// Which event-source state a "seconds since" question is asked of: what the hardware delivered,
// or everything the login session saw (hardware plus posted events).
enum class EventSourceState { hidSystem, combinedSession };

// The login session and the machine as the unlocking core sees them. Every answer may be
// unavailable; the core (SystemProbes) owns the fallbacks. All methods may be called from any
// thread at the same time; one-time lookups behind them must be thread-safe and must not be
// retried once they failed. Nothing throws: what cannot be asked is an answer.
class SystemStatePort {
  public:
    virtual ~SystemStatePort() = default;

    // Whether the session's screen is locked; nullopt when the session cannot be asked.
    // Called before every synthetic key event, so it must stay cheap.
    virtual std::optional<bool> screenLocked() noexcept = 0;
    // The lock screen that shows now, or showed last; nullopt when none was ever seen or the
    // platform cannot tell. Cheap, like `screenLocked`.
    virtual std::optional<LockScreenInfo> lockScreen() noexcept { return std::nullopt; }
    // A program that claims the screen without proving it is a known lock screen, now.
    virtual std::optional<LockScreenInfo> untrustedLockScreen() noexcept { return std::nullopt; }
    // Executables of lock screens the user added to the known ones.
    virtual std::vector<std::string> userAddedLockScreens() { return {}; }
    // Seconds since the last hardware input; nullopt when there is no idle counter.
    virtual std::optional<double> hidIdleSeconds() noexcept = 0;
    // Whether a laptop lid is closed; nullopt on machines without one or when unknown.
    virtual std::optional<bool> lidClosed() noexcept = 0;
    // Whether the main display sleeps.
    virtual bool displayAsleep() noexcept = 0;
    // Tells the power manager the user is active (resets the idle timer, wakes the display).
    // Returns false when the declaration was refused or is not supported.
    virtual bool declareUserActivity() noexcept = 0;
    // Locks the session at once; does nothing when the platform offers no way to.
    virtual void lockScreenNow() noexcept = 0;

    // Seconds since the last event of `type` in `state`; nullopt when unknown.
    virtual std::optional<double> secondsSinceLastEvent(EventSourceState state,
                                                        InputEventType type) noexcept = 0;
    // Seconds since the last input event of any type in `state`; nullopt when unknown.
    virtual std::optional<double> secondsSinceAnyInput(EventSourceState state) noexcept = 0;
    // Number of key-down events the combined session state has seen; wraps at 2^32.
    virtual std::uint32_t sessionKeyDownCounter() noexcept = 0;
};

}  // namespace ojovela
