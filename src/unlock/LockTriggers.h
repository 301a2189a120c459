#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Date.h"
#include "base/Dispatch.h"
#include "base/Geometry.h"
#include "base/Log.h"
#include "base/WeakPtr.h"
#include "overlay/LockScreenOverlay.h"
#include "store/FaceStore.h"
#include "store/Prefs.h"
#include "unlock/LockTiming.h"
#include "unlock/input/InputMonitor.h"
#include "unlock/lockstate/SystemProbes.h"
#include "unlock/vault/PasswordVault.h"

namespace ojovela {

class LockScan;

// What a piece of activity on the locked screen was taken to be.
enum class ActivityKind {
    mediaKey,        // volume, brightness or music key: recognise only
    movement,        // pointer or trackpad movement, or our own activity declaration
    key,             // a key press: asks to get in
    click,           // a recorded mouse-button press: asks to get in unless it hit Lumbrel
    untrackedClick,  // input nothing else explains, taken for a click
};

// The lock state and what the triggers remember (main thread).
struct LockState {
    bool isLocked = false;  // our belief that the screen is locked
    Date lockedAt;
    bool lidWasClosed = false;  // closed with the display asleep during this lock
    Date lastUnlockAt;
    Date lastInputCheck;  // the last activity poll
    Date loggedCooldown;  // the cooldown whose line has been written
    Date loggedDarkWake;
    std::optional<Date> loggedMediaPress;
    Date loggedMovement;
    bool pendingClick = false;  // a recorded click waits for its check
    Point lastCursor{-1, -1};
    bool cursorMoved = false;  // between the last two ticks
};

// The lock half of the lock controller: follows the lock, notices activity while locked and
// turns it into an entry request or a watch for the scans. Owned by the controller; main
// thread.
class LockTriggers : private LockTiming {
  public:
    struct Parts {
        Dispatcher& dispatcher;
        Log& log;
        FaceStore& store;
        Prefs& prefs;
        PasswordVault& vault;
        SystemProbes& probes;
        InputMonitor& input;
        LockScan& scan;
        LockScreenOverlay& lockScreen;
        const std::function<void()>& onLock;
    };

    explicit LockTriggers(Parts parts);
    LockTriggers(const LockTriggers&) = delete;
    LockTriggers& operator=(const LockTriggers&) = delete;

    const LockState& state() const { return state_; }

    // Both are idempotent.
    void handleScreenLocked();
    void handleScreenUnlocked();
    void handleScreenWake();
    void handleScreenSleep();
    void tick();
    void pollActivity();
    ActivityKind classifyActivity(Date input, double idle);
    void handleActivity(Date input, std::string_view label, double idle);
    // `what` names the action, `kind` its source; both go into the log.
    void requestEntry(std::string_view what, std::string_view kind);
    void watch(std::string_view reason);
    void handleSwipeUp();
    void handleTrackpadTap();

  private:
    Date now() const { return dispatcher_.now(); }
    // The smallest of the hardware idle time and the two "any input" ages.
    double idleSeconds() const;
    void checkClick(Date click, const std::string& label);
    bool coolingDown() const;

    Dispatcher& dispatcher_;
    MainQueue& main_;
    Log& log_;
    FaceStore& store_;
    Prefs& prefs_;
    PasswordVault& vault_;
    SystemProbes& probes_;
    InputMonitor& input_;
    LockScan& scan_;
    LockScreenOverlay& lockScreen_;
    const std::function<void()>& onLock_;
    LockState state_;
    // Last: the clean-up and click checks queued here find the triggers gone before any field.
    WeakPtrFactory<LockTriggers> weakFactory_{this};
};

}  // namespace ojovela
