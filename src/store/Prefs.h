#pragma once

#include <memory>
#include <string>
#include <vector>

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
    // The stored choices were damaged: the safe value of each is in force (and stored) until
    // the user sets any of them.
    bool recoveredFromDamage() const { return recovered_; }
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
    bool recovered_ = false;
    std::string lockCamera_;
};

// Executables of lock screens the user added to the known ones, under "extraLockScreens" (an
// array of absolute paths); what is not an absolute path is left out.
inline constexpr const char* extraLockScreensKey = "extraLockScreens";
std::vector<std::string> extraLockScreens(const PreferencesDomain& domain);

}  // namespace ojovela
