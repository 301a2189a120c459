#include "unlock/LockScreen.h"

#include <array>
#include <utility>

namespace ojovela {

namespace {

using std::chrono::milliseconds;

// Measured under Xvfb against Debian's builds, typing through XTest with a password that holds
// shifted, symbol and keyless characters, in the us, de and fr layouts. A locker missing here
// keeps the defaults: no wake, the routine's own pace, Command+Delete plus counted deletes.
const std::array<std::pair<const char*, LockScreenProfile>, 4> profiles = {{
    // Holds the keyboard from the start and reads keys at any pace; Control+BackSpace deletes
    // a single character, Escape empties the field.
    {"i3lock", {.escapeClearsField = true}},
    // Its prompt comes up with the first key and keeps every key; Escape empties the field.
    {"xsecurelock", {.escapeClearsField = true}},
    // Drops keys, shifted or not, that come faster than about one every 100 ms; at 150 ms even
    // characters typed through a spare key arrive.
    {"xscreensaver", {.minimumKeyGap = milliseconds(150)}},
    // Its dialog loses the first keys while it shows when they come every few milliseconds;
    // 20 ms between events is enough. Escape empties its field (Control+BackSpace a word).
    {"mate-screensaver", {.minimumKeyGap = milliseconds(40)}},
}};

}  // namespace

LockScreenProfile lockScreenProfile(const std::string& name) {
    for (const auto& [known, profile] : profiles) {
        if (name == known) return profile;
    }
    return {};
}

}  // namespace ojovela
