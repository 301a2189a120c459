#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Dispatch.h"
#include "base/Geometry.h"
#include "base/Log.h"
#include "base/SecureString.h"
#include "base/Signal.h"
#include "base/WeakPtr.h"
#include "face/CaptureSystem.h"
#include "face/FaceAnalyzer.h"
#include "face/FaceAuthenticator.h"
#include "face/FaceEngine.h"
#include "overlay/HUDController.h"
#include "overlay/LockScreenOverlay.h"
#include "overlay/OverlayPlatform.h"
#include "store/FaceStore.h"
#include "store/Prefs.h"
#include "unlock/LockScan.h"
#include "unlock/LockTiming.h"
#include "unlock/LockTriggers.h"
#include "unlock/ProcessActivityPort.h"
#include "unlock/input/InputMonitor.h"
#include "unlock/lockstate/SessionEventsPort.h"
#include "unlock/lockstate/SystemProbes.h"
#include "unlock/typing/KeyEventPoster.h"
#include "unlock/typing/KeyMap.h"
#include "unlock/vault/PasswordVault.h"

namespace ojovela {

// The state machine between the locked screen and the face scan. It follows the lock, notices
// activity while locked and turns it into an entry request (a scan whose recognition types the
// password) or a watch (a scan that only recognises). It runs the scans, judges the readings,
// has the password typed, checks that the session really unlocked and learns from failed scans.
// The lock and its triggers are one half (LockTriggers), the scans the other (LockScan); this
// class builds them, connects them to the session and keeps them alive for the work they queue.
// One per process; everything runs on the main thread.
class LockController : public LockTiming {
  public:
    // Types `password` into the lock screen with `map`; blocks the calling background thread.
    using TypePassword = LockScan::TypePassword;

    // Process-wide collaborators; each must outlive the controller and the work it queued.
    struct Collaborators {
        Dispatcher& dispatcher;
        Log& log;
        FaceStore& store;
        Prefs& prefs;
        PasswordVault& vault;
        SystemProbes& probes;
        InputMonitor& input;
        KeyMapCache& keyMaps;
        TypePassword typePassword;
        SessionEventsPort& sessionEvents;
        KeyEventPoster& keyPoster;  // asked whether we may post key events
        ProcessActivityPort& processActivity;
        // The face pipeline of the controller's own authenticator.
        CaptureSystem& capture;
        FaceEngine& faceEngine;
        FaceAnalyzer::Timing& faceTiming;
        // The overlay and what lifts it above the lock screen.
        OverlayPlatform& overlay;
        LockScreenOverlay& lockScreen;
    };

    using Reading = FaceAuthenticator::Reading;

    static constexpr const char* activityReason = "Ojovela atento a la pantalla de bloqueo";

    explicit LockController(Collaborators collaborators);
    ~LockController();
    LockController(const LockController&) = delete;
    LockController& operator=(const LockController&) = delete;

    // Called at every lock transition, and after every scan stops.
    std::function<void()> onLock = [] {};
    std::function<void()> didFinishScan = [] {};

    // --- Lock state and triggers --------------------------------------------------------------
    // Subscribes to the session, holds the process activity, starts the tick, the vault load,
    // the key map and the input monitors. Once.
    void start();
    // Both are idempotent.
    void handleScreenLocked() { triggers_.handleScreenLocked(); }
    void handleScreenUnlocked() { triggers_.handleScreenUnlocked(); }
    void handleScreenWake() { triggers_.handleScreenWake(); }
    void handleScreenSleep() { triggers_.handleScreenSleep(); }
    void tick() { triggers_.tick(); }
    // `what` names the action, `kind` its source; both go into the log.
    void requestEntry(std::string_view what, std::string_view kind) {
        triggers_.requestEntry(what, kind);
    }
    void handleSwipeUp() { triggers_.handleSwipeUp(); }
    void handleTrackpadTap() { triggers_.handleTrackpadTap(); }

    // --- Scan and decision --------------------------------------------------------------------
    // Callers test `scanState().scanning` afterwards to learn whether it started.
    void startScan(bool test) { scan_.startScan(test); }
    void stopScan() { scan_.stopScan(); }
    void handleReading(const Reading& r) { scan_.handleReading(r); }
    void checkTypedPassword(Date typedTime, const SecureString& password) {
        scan_.checkTypedPassword(typedTime, password);
    }
    // A test scan that behaves as if an entry request had arrived.
    void simulate() { scan_.simulate(); }
    // Plays the overlay's success or failure without the camera.
    void demo(bool success) { scan_.demo(success); }

    // The distance under which a near miss is learned.
    float learningLimit() const { return scan_.learningLimit(); }
    HUDController& hud() { return hud_; }
    // The scans' camera-and-matching pipeline; its `onReading` is the scan's while one runs.
    FaceAuthenticator& authenticator() { return auth_; }

    // --- Read-only views, for tests and the windows that show them ----------------------------
    const LockState& state() const { return triggers_.state(); }
    const ScanState& scanState() const { return scan_.state(); }

  private:
    void handleSessionEvent(SessionEvent event);

    Dispatcher& dispatcher_;
    MainQueue& main_;
    Log& log_;
    FaceStore& store_;
    PasswordVault& vault_;
    InputMonitor& input_;
    KeyMapCache& keyMaps_;
    SessionEventsPort& sessionEvents_;
    KeyEventPoster& keyPoster_;
    ProcessActivityPort& processActivity_;
    CaptureSystem& capture_;
    LockScreenOverlay& lockScreen_;
    FaceAuthenticator auth_;
    HUDController hud_;
    // The triggers are built first: the scans read their state.
    LockTriggers triggers_;
    LockScan scan_;
    std::unique_ptr<Timer> stateTimer_;
    std::unique_ptr<ProcessActivity> activity_;

    // A task that runs `fn(controller)` only while the controller exists. Run on the main
    // thread; work for other threads carries it, or a weak pointer, back there.
    template <class F>
    Task weak(F fn) const {
        return weakFactory_.bind(std::move(fn));
    }

    Connection sessionConnection_;
    // Last: pending work sees the controller gone before any field is destroyed.
    WeakPtrFactory<LockController> weakFactory_{this};
};

}  // namespace ojovela
