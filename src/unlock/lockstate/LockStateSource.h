#pragma once

#include <functional>
#include <string>

#include "base/Signal.h"
#include "unlock/lockstate/LockScreen.h"

namespace ojovela {

enum class LockAnswer { unknown, unlocked, locked };

// What one source says of the lock state, and of the lock screen it saw.
struct LockReading {
    LockAnswer answer = LockAnswer::unknown;
    LockScreenInfo info;

    friend bool operator==(const LockReading&, const LockReading&) = default;
};

// One way of knowing whether the session is locked: a screen saver's bus name, a root-window
// property, a covering window, the login manager's hint.
class LockStateSource {
  public:
    // A witness watches the lock screen itself; a hint repeats what something else said (the
    // login manager's LockedHint), so it counts only while no witness answers.
    enum class Standing { witness, hint };

    virtual ~LockStateSource() = default;

    // How its state is known, as `LockScreenInfo::detectedBy` names it.
    virtual std::string label() const = 0;
    virtual Standing standing() const { return Standing::witness; }
    // Any thread; cheap.
    virtual LockReading reading() const noexcept = 0;
    // Called on the main queue after `reading` may have changed.
    [[nodiscard]] virtual Connection observe(std::function<void()> changed) = 0;
};

}  // namespace ojovela
