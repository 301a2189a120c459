#pragma once

#include <memory>
#include <string>

#include "base/Signal.h"
#include "store/PreferencesDomain.h"

namespace ojovela {

// The user's three on/off choices for unlocking and the lock screen's camera, kept in the standard
// preferences domain. Main thread only.
class Prefs {
  public:
    explicit Prefs(std::shared_ptr<PreferencesDomain> d);

    bool unlockEnabled() const { return unlockEnabled_; }
    bool requireAttention() const { return requireAttention_; }
    bool requireBlink() const { return requireBlink_; }
    // The camera the user picked by name for the lock screen; empty: chosen automatically,
    // never a virtual one.
    const std::string& lockCamera() const { return lockCamera_; }

    // Each assignment notifies observers, then stores the value under the property's key.
    void setUnlockEnabled(bool value);
    void setRequireAttention(bool value);
    void setRequireBlink(bool value);
    void setLockCamera(std::string name);

    // Emitted on every assignment.
    Signal<> changed;

  private:
    void assign(bool& field, const char* key, bool value);

    std::shared_ptr<PreferencesDomain> d_;
    bool unlockEnabled_ = true;
    bool requireAttention_ = true;
    bool requireBlink_ = false;
    std::string lockCamera_;
};

}  // namespace ojovela
