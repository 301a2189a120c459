#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/Signal.h"
#include "unlock/lockstate/LockStateSource.h"

namespace ojovela {

struct CombinedLock {
    LockAnswer answer = LockAnswer::unknown;
    // The source that decided, when one did.
    std::optional<LockScreenInfo> info;

    friend bool operator==(const CombinedLock&, const CombinedLock&) = default;
};

struct StandingReading {
    LockStateSource::Standing standing = LockStateSource::Standing::witness;
    LockReading reading;
};

// The one rule, over readings listed by priority (first is strongest). A reading that is not
// proven (a program that is not a known lock screen, a bus name held by a stranger) counts for
// nothing. Of the proven ones:
// - locked when a witness says so, with the first such witness's info; unless a stronger
//   witness that names the same program says unlocked (xscreensaver's own word that it only
//   blanked beats its covering window). A known lock screen that says locked beats another
//   program's word that it is idle (a desktop's screen saver while i3lock holds the screen);
//   typing then still asks, before every key, for that lock screen on top holding the keyboard;
// - else unlocked when any witness answers;
// - else the first hint that answers;
// - else unknown.
CombinedLock combineLockReadings(const std::vector<StandingReading>& readings);

// The strongest reading that claims a lock for a program that could not prove it is a lock
// screen; none when there is none.
std::optional<LockScreenInfo> untrustedLocker(const std::vector<StandingReading>& readings);

// The sources of one session under that rule. Built and observed on the main queue; read from
// any thread.
class LockStateCombiner {
  public:
    // `sources` by priority, first strongest.
    // `log`, when given, is told once per program of a witness ignored because its program is
    // not a known lock screen.
    explicit LockStateCombiner(std::vector<std::shared_ptr<LockStateSource>> sources,
                               Log* log = nullptr);
    LockStateCombiner(const LockStateCombiner&) = delete;
    LockStateCombiner& operator=(const LockStateCombiner&) = delete;

    // Any thread.
    CombinedLock current() const;
    std::optional<bool> screenLocked() const;
    // The lock screen that holds the session now, else the last one seen locking it.
    std::optional<LockScreenInfo> lockScreen() const;
    // A program that claims the screen without proving it is a lock screen, now; none else.
    std::optional<LockScreenInfo> untrusted() const;
    // What is watched, by priority ("org.mate.ScreenSaver", "xscreensaver", "ventana X11"...).
    std::vector<std::string> labels() const;

    // Main queue: `true` on each change to locked, `false` on each change from it (unknown
    // counts as unlocked), each once.
    [[nodiscard]] Connection observe(std::function<void(bool locked)> handler);

  private:
    void sourceChanged();
    std::vector<StandingReading> readings() const;
    void sayUntrusted(const std::vector<StandingReading>& readings);

    std::vector<std::shared_ptr<LockStateSource>> sources_;
    std::vector<Connection> watches_;
    Signal<bool> changed_;
    Log* log_ = nullptr;
    bool delivered_ = false;                  // main queue
    std::vector<std::string> saidUntrusted_;  // main queue
    mutable std::mutex mutex_;
    mutable std::optional<LockScreenInfo> lastLocker_;  // guarded by mutex_
};

}  // namespace ojovela
