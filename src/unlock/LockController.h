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
#include "face/CaptureSystem.h"
#include "face/FaceAnalyzer.h"
#include "face/FaceAuthenticator.h"
#include "face/FaceEngine.h"
#include "overlay/HUDController.h"
#include "overlay/LockScreenSpace.h"
#include "overlay/OverlayPlatform.h"
#include "store/FaceStore.h"
#include "store/Prefs.h"
#include "unlock/InputMonitor.h"
#include "unlock/KeyEventPoster.h"
#include "unlock/KeyMap.h"
#include "unlock/PasswordTyper.h"
#include "unlock/PasswordVault.h"
#include "unlock/ProcessActivityPort.h"
#include "unlock/SessionEventsPort.h"
#include "unlock/SystemProbes.h"

namespace ojovela {

// What a piece of activity on the locked screen was taken to be.
enum class ActivityKind {
    mediaKey,        // volume, brightness or music key: recognise only
    movement,        // pointer or trackpad movement, or our own activity declaration
    key,             // a key press: asks to get in
    click,           // a recorded mouse-button press: asks to get in unless it hit Lumbrel
    untrackedClick,  // input nothing else explains, taken for a click
};

// The state machine between the locked screen and the face scan. It follows the lock, notices
// activity while locked and turns it into an entry request (a scan whose recognition types the
// password) or a watch (a scan that only recognises). It runs the scans, judges the readings,
// has the password typed, checks that the session really unlocked and learns from failed scans.
// One per process; everything runs on the main thread.
class LockController {
  public:
    // Types `password` into the lock screen with `map`; blocks the calling background thread.
    using TypePassword = std::function<TypingOutcome(
        const SecureString& password, const KeyMap& map, std::int64_t extraDeletes, bool retry)>;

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
        // The overlay and the space that lifts it above the lock screen.
        OverlayPlatform& overlay;
        WindowSpaceServer& spaces;
        SystemLog& systemLog;
    };

    using Reading = FaceAuthenticator::Reading;

    // A face print and its distance to the enrolled face.
    struct View {
        FacePrint print;
        float distance = 0;
    };

    // Lock state and triggers (seconds unless stated).
    static constexpr double tickPeriod = 0.1;
    static constexpr double tickTolerance = 0.02;
    static constexpr double pollSlack = 0.05;
    static constexpr double ignoreAfterLock = 0.6;
    static constexpr double darkWakeLogInterval = 60;
    static constexpr double wakeInputWindow = 1.5;
    static constexpr double inputMatchWindow = 0.4;
    static constexpr double touchHoldOff = 1.0;
    static constexpr double ownActivityWindow = 0.4;
    static constexpr double clickCheckDelay = 0.12;
    static constexpr double movementLogInterval = 10;
    static constexpr double entryWindow = 5;
    static constexpr double instantEntry = 0.7;
    static constexpr double watchWindow = 8;
    static constexpr double cursorThreshold = 0.5;  // points
    static constexpr double unlockCleanupDelay = 0.5;
    // Scans and the decision.
    static constexpr double readingLogInterval = 0.5;
    static constexpr std::int64_t qualifyingReadings = 2;
    static constexpr double activityRedeclaration = 3;
    static constexpr double blinkExtension = 3;
    static constexpr double recognitionDisplay = 1.2;
    static constexpr double failureCooldown = 2.5;
    static constexpr double emptyScanCooldown = 1.0;
    static constexpr double failureIdleDelay = 0.6;
    static constexpr double failureHideDelay = 1.6;
    static constexpr double typingCooldown = 5;
    static constexpr double typingDelay = 0.02;
    static constexpr double hideAfterTyping = 1.1;
    static constexpr double typingCheckDelay = 10;
    static constexpr double testSuccessHide = 1.3;
    static constexpr double missingSetupHide = 2.0;
    static constexpr double unlockLineWindow = 15;
    static constexpr double learningWindow = 60;
    static constexpr float learningThresholdFactor = 1.35f;
    static constexpr double simulatedEntryWindow = 5;
    static constexpr double demoResultDelay = 1.6;

    static constexpr const char* activityReason = "Ojovela atento a la pantalla de bloqueo";

    explicit LockController(Collaborators collaborators);
    ~LockController();
    LockController(const LockController&) = delete;
    LockController& operator=(const LockController&) = delete;

    // --- Lock state and triggers --------------------------------------------------------------
    // Subscribes to the session, holds the process activity, starts the tick, the vault load,
    // the key map and the input monitors. Once.
    void start();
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

    // --- Scan and decision --------------------------------------------------------------------
    // Callers test `scanning` afterwards to learn whether it started.
    void startScan(bool test);
    void stopScan();
    void handleReading(const Reading& r);
    void checkScanDeadlines();
    void failScan();
    void enter();
    void checkTypedPassword(Date typedTime, const SecureString& password);
    void typingRefused(Date typedTime);
    // A test scan that behaves as if an entry request had arrived.
    void simulate();
    // Plays the overlay's success or failure without the camera.
    void demo(bool success);

    // The distance under which a near miss is learned.
    float learningLimit() const;
    LockScreenSpace& lockScreenSpace() { return space_; }

  private:
    // Before the fields below, which are built from them.
    Dispatcher& dispatcher_;
    MainQueue& main_;
    Log& log_;
    FaceStore& store_;
    Prefs& prefs_;
    PasswordVault& vault_;
    SystemProbes& probes_;
    InputMonitor& input_;
    KeyMapCache& keyMaps_;
    TypePassword typePassword_;
    SessionEventsPort& sessionEvents_;
    KeyEventPoster& keyPoster_;
    ProcessActivityPort& processActivity_;
    CaptureSystem& capture_;
    LockScreenSpace space_;

  public:
    // --- Fields (main thread) -----------------------------------------------------------------
    FaceAuthenticator auth;
    HUDController hud;
    bool isLocked;
    Date lockedAt;
    bool scanning = false;
    std::int64_t scanID = 0;
    Date cooldownUntil;
    bool lidWasClosed = false;
    std::int64_t streak = 0;
    bool dryRun = false;
    std::unique_ptr<Timer> stateTimer;
    Date lastLoggedReading;
    Date scanStartedAt;
    std::optional<View> scanBest;
    std::optional<View> nearMiss;
    Date failedAt;
    std::int64_t rejectedTypings = 0;
    std::optional<Date> typedAt;
    bool sawFace = false;
    std::uint32_t keyBaseline = 0;
    bool typedThisLock = false;
    bool waitingForBlink = false;
    Date lastUnlockAt;
    Date lastInputCheck;
    Date loggedCooldown;
    Date loggedDarkWake;
    std::optional<Date> loggedMediaPress;
    Date loggedMovement;
    bool pendingClick = false;
    Point lastCursor{-1, -1};
    bool cursorMoved = false;
    std::unique_ptr<ProcessActivity> activity;
    std::function<void()> onLock = [] {};
    std::function<void()> didFinishScan = [] {};
    bool wantsUnlock = false;
    std::optional<Date> recognizedAt;
    Date watchUntil;
    Date intentDeadline;
    bool blinkExtended = false;

  private:
    Date now() const { return dispatcher_.now(); }
    // The smallest of the hardware idle time and the two "any input" ages.
    double idleSeconds() const;
    void handleSessionEvent(SessionEvent event);
    void checkClick(Date click, const std::string& label);
    void showFailure();
    void unlockLine();
    void learnNearMiss();
    void accountChecked(bool stillValid);

    // A task that runs `fn(controller)` only while the controller exists. Made and run on the
    // main thread; work for other threads captures a weak pointer to `self_` instead.
    template <class F>
    Task weak(F fn) const {
        return [owner = std::weak_ptr<LockController*>(self_), fn = std::move(fn)]() mutable {
            if (auto strong = owner.lock()) fn(**strong);
        };
    }

    Connection sessionConnection_;
    // Last: pending work sees the controller gone before any field is destroyed.
    std::shared_ptr<LockController*> self_;
};

}  // namespace ojovela
