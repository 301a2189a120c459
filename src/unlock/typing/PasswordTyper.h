#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/Log.h"
#include "base/SecureString.h"
#include "unlock/lockstate/LockScreen.h"
#include "unlock/lockstate/SystemProbes.h"
#include "unlock/typing/KeyEventPoster.h"
#include "unlock/typing/KeyMap.h"
#include "unlock/typing/Sleeper.h"

namespace ojovela {

// Pauses of one typing run, in microseconds. A retry after a refused attempt types slower.
struct TypingTiming {
    std::chrono::microseconds keyGap;        // after every key event
    std::chrono::microseconds characterGap;  // after every character
    std::chrono::microseconds afterArrow;    // after Right Arrow, before clearing
    std::chrono::microseconds beforeReturn;
    std::chrono::microseconds deleteGap;  // after each plain Delete down and up

    static TypingTiming firstAttempt();
    static TypingTiming retry();
};

// How a typing call ended.
enum class TypingOutcome {
    typed,                // Return was pressed
    stopped,              // the session unlocked while typing
    notLocked,            // the session was not locked: nothing typed
    lockUnknown,          // nobody can tell whether the session is locked: nothing typed
    noLockScreen,         // no lock screen held the keyboard: nothing typed
    refusedByLockScreen,  // the lock screen cannot take one of its characters: nothing typed
    untrustedLockScreen,  // no known lock screen proved itself: nothing typed
    lockScreenLost,       // the lock screen left the top or the keyboard while typing: stopped
    cancelled,            // the program is ending: stopped
    alreadyTyping,        // another run is under way: nothing typed
};

// Types a password into the lock screen as real key events: moves to the end of the field,
// clears it, types one stroke per character and presses Return, stopping at once when the
// session unlocks meanwhile. Nothing is typed unless a known lock screen proved itself, and
// every key event is posted only while that lock screen is still on top holding the keyboard:
// the lock state alone may be stale, mean "screen saver running" or come from a program that
// only looks like a lock screen, and keys posted then would land in whatever window has the
// focus. How the lock screen that shows wants its keys (a wake, a pace, its clear gesture)
// comes from its `LockScreenProfile`. One run at a time.
class PasswordTyper {
  public:
    static constexpr int maxPlainDeletes = 60;

    using ProfileLookup = LockScreenProfile (*)(const std::string& name);

    PasswordTyper(SystemProbes& probes, KeyEventPoster& poster, Sleeper& sleeper,
                  const Clock& clock, Log& log, ProfileLookup profiles = &lockScreenProfile);

    // Blocks until Return was pressed or typing stopped. `extraDeletes` is how many keys the
    // user pressed on the lock screen; `retry` says the password was already typed during this
    // lock and refused.
    TypingOutcome typePassword(const SecureString& password, const KeyMap& map,
                               std::int64_t extraDeletes, bool retry);

    // Plain Delete presses before typing: what the user may have typed, plus the previous
    // attempt and a margin on a retry, at most 60.
    static int plainDeletes(std::int64_t extraDeletes, bool retry, std::size_t characters);

    // The lock screen that cannot take the saved password (a character without a key in the
    // layout, which it drops); empty when the last password reached a field. For settings.
    std::string lockScreenRefusingPassword() const;

    // Any thread: a run under way stops before its next key event (releasing every key it
    // holds) and no new run types anything. For the program's end.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Any thread: waits until no run is under way, at most `limit`. True when none is.
    bool waitUntilIdle(std::chrono::milliseconds limit);

    // Pause between two questions whether the prompt holds the keyboard yet.
    static constexpr std::chrono::milliseconds promptCheckGap{20};

  private:
    class Run;

    TypingOutcome type(const SecureString& password, const KeyMap& map, std::int64_t extraDeletes,
                       bool retry);
    std::optional<TypingOutcome> unlessTrusted(const std::optional<LockScreenInfo>& lockScreen);
    void typeCharacters(std::string_view text, const KeyMap& map, const TypingTiming& timing,
                        Run& run, std::size_t& keyless);
    TypingOutcome stoppedOutcome(const Run& run);
    TypingOutcome unheldOutcome(const Run& run);
    void waitForQuietKeyboard();
    bool promptHoldsKeyboard(const LockScreenProfile& profile, Run& run);
    void refuse(const std::string& lockScreen);
    std::optional<TypingOutcome> unlessLocked();
    void clearField(const LockScreenProfile& profile, const TypingTiming& timing, Run& run);

    SystemProbes& probes_;
    KeyEventPoster& poster_;
    Sleeper& sleeper_;
    const Clock& clock_;
    Log& log_;
    ProfileLookup profiles_;
    mutable std::mutex refusalMutex_;
    std::string refusingLockScreen_;  // guarded by refusalMutex_
    std::atomic<bool> cancelled_{false};
    std::mutex runMutex_;
    std::condition_variable runEnded_;
    int runs_ = 0;  // guarded by runMutex_
};

}  // namespace ojovela
