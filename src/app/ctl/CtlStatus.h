#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "unlock/lockstate/LockStateReport.h"
#include "windows/Permissions.h"

namespace ojovela {
class AppCore;
}

namespace ojovela::ctl {

// What `ojovela-ctl estado` reports. The password is only ever "stored or not" and "still the
// account's or not": its bytes are never read for it.
struct CtlStatus {
    bool running = false;
    bool unlockEnabled = true;
    int prints = 0;  // enrolled
    int learnedViews = 0;
    int glasses = 0;  // glasses sets
    // Known only to the running program, which has asked the keyring.
    std::optional<bool> passwordStored;
    std::optional<bool> passwordStale;
    bool cameraAllowed = false;
    KeyPosting keyPosting = KeyPosting::noXTest;
    std::string typingPath;  // how the password is typed here, and why not the other ways
    std::string keepAlive = "ninguno";  // "unidad systemd", "inicio automático", "ninguno"
    std::string sessionType;            // "x11", "wayland", or as the session says
    std::optional<bool> screenLocked;   // known only to the running program
    // The running program's; empty when it is not running. How the lock screen that locks now
    // (else the last one seen) was detected, "ninguna" before any.
    std::string lockSource;
    std::vector<std::string> lockSourcesWatched;  // what the running program watches
    std::string lockScreen;                       // its name; empty when unnamed or none was seen
    std::string lockScreenText;    // "i3lock (vista por ventana X11)", "ninguna vista aún"
    std::string lockScreenTyping;  // whether and how Ojovela types into it
    // A program that claims the screen and is no known lock screen; the user's own lock screens.
    std::string lockScreenTrust;
};

// Fills the lock-state fields from the running program's report.
void setLockState(CtlStatus& status, const LockStateReport& report);

nlohmann::json statusJson(const CtlStatus& status);
// Back from the running program's answer; nullopt when it is not a status.
std::optional<CtlStatus> statusFromJson(const std::string& text);
// Spanish, one fact per line.
std::string statusText(const CtlStatus& status);

// The facts the running core holds: unlock choice, the store's counts, the vault's flags and
// the lock state, marked running.
CtlStatus statusFromCore(AppCore& core);

}  // namespace ojovela::ctl
