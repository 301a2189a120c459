#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/Date.h"
#include "base/Dispatch.h"
#include "base/Log.h"
#include "base/SecureString.h"
#include "base/WeakPtr.h"
#include "face/FaceAuthenticator.h"
#include "overlay/HUDController.h"
#include "store/FacePrint.h"
#include "store/FaceStore.h"
#include "store/Prefs.h"
#include "unlock/LockTiming.h"
#include "unlock/lockstate/SystemProbes.h"
#include "unlock/typing/KeyEventPoster.h"
#include "unlock/typing/KeyMap.h"
#include "unlock/typing/PasswordTyper.h"
#include "unlock/vault/PasswordVault.h"

namespace ojovela {

struct LockState;

// A face print and its distance to the enrolled face.
struct ScanView {
    FacePrint print;
    float distance = 0;
    CameraKind kind = CameraKind::colour;
};

// What the scans keep (main thread).
struct ScanState {
    bool scanning = false;
    std::int64_t scanID = 0;  // scans started in this process
    // Entry requests and watches wait until then.
    Date cooldownUntil;
    std::int64_t streak = 0;  // qualifying readings in a row
    bool dryRun = false;      // a test scan: types nothing, learns nothing
    Date lastLoggedReading;
    Date scanStartedAt;
    std::optional<ScanView> scanBest;
    // The closest view of the last failed scan, learned if the user gets in by hand soon.
    std::optional<ScanView> nearMiss;
    Date failedAt;
    std::int64_t rejectedTypings = 0;  // typings in a row the session stayed locked after
    std::optional<Date> typedAt;
    bool sawFace = false;
    // The session's key-down counter at the lock and after each typing.
    std::uint32_t keyBaseline = 0;
    bool typedThisLock = false;
    bool waitingForBlink = false;
    bool wantsUnlock = false;  // the scan carries an entry request
    std::optional<Date> recognizedAt;
    Date watchUntil;
    Date intentDeadline;
    Date entryRequestedAt;
    std::optional<Date> firstReadingAt;  // of the current scan
    bool blinkExtended = false;
    // A typing run is under way (its thread has not reported back yet).
    bool typing = false;
    // When the last typing run reported back: input up to then may be its own keys.
    Date typingEndedAt;
};

// The scan half of the lock controller: starts and ends scans, judges the readings, has the
// password typed, checks that the session unlocked and learns from failed scans. It reads the
// lock state and never writes it. Owned by the controller; main thread.
class LockScan : private LockTiming {
  public:
    using Reading = FaceAuthenticator::Reading;
    // Types `password` into the lock screen with `map`; blocks the calling background thread.
    using TypePassword = std::function<TypingOutcome(
        const SecureString& password, const KeyMap& map, std::int64_t extraDeletes, bool retry)>;

    struct Parts {
        Dispatcher& dispatcher;
        Log& log;
        FaceStore& store;
        Prefs& prefs;
        PasswordVault& vault;
        SystemProbes& probes;
        KeyMapCache& keyMaps;
        TypePassword typePassword;
        KeyEventPoster& keyPoster;
        FaceAuthenticator& auth;
        HUDController& hud;
        const LockState& lock;
        const std::function<void()>& didFinishScan;
    };

    explicit LockScan(Parts parts);
    LockScan(const LockScan&) = delete;
    LockScan& operator=(const LockScan&) = delete;

    const ScanState& state() const { return state_; }

    // Callers test `state().scanning` afterwards to learn whether it started.
    void startScan(bool test);
    void stopScan();
    // Stops a running scan and hides the overlay at once.
    void stopAndHide();
    void handleReading(const Reading& r);
    // Every tick.
    void checkDeadlines();
    void failScan();
    void enter();
    void checkTypedPassword(Date typedTime, const SecureString& password);
    void simulate();
    void demo(bool success);
    float learningLimit(CameraKind kind = CameraKind::colour) const;

    // --- What the lock state and the triggers ask of the scans ----------------------------
    // A new lock: no cooldown, nothing typed yet, the user's keys counted from `keyCounter`.
    void lockBegan(std::uint32_t keyCounter);
    // The session unlocked: the unlock line, the end of a scan, learning.
    void unlocked();
    // The running scan carries an entry request from now on; a fresh recognition enters.
    void wantEntry();
    // Keeps a watch scan going for the whole watch window from now.
    void extendWatch();

  private:
    Date now() const { return dispatcher_.now(); }
    void showFailure();
    void unlockLine();
    void learnNearMiss();
    void accountChecked(bool stillValid);
    // The keys typed are not the user's: the baseline moves past them.
    void typingFinished() {
        state_.keyBaseline = probes_.sessionKeyDownCounter();
        state_.typing = false;
        state_.typingEndedAt = now();
    }
    void typingRefused(Date typedTime);

    Dispatcher& dispatcher_;
    MainQueue& main_;
    Log& log_;
    FaceStore& store_;
    Prefs& prefs_;
    PasswordVault& vault_;
    SystemProbes& probes_;
    KeyMapCache& keyMaps_;
    TypePassword typePassword_;
    KeyEventPoster& keyPoster_;
    FaceAuthenticator& auth_;
    HUDController& hud_;
    const LockState& lock_;
    const std::function<void()>& didFinishScan_;
    ScanState state_;
    // Last: work queued by the scans (timers, the typing and account threads' answers) finds
    // them gone before any field is destroyed.
    WeakPtrFactory<LockScan> weakFactory_{this};
};

}  // namespace ojovela
