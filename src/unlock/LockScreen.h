#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace ojovela {

// The lock screen that holds the session, as far as the platform can tell. Shown to the user
// (start line, `ojovela-ctl estado`, settings) and used to pick how to type into it.
struct LockScreenInfo {
    // The program, as its package names it: "i3lock", "xsecurelock", "xscreensaver",
    // "mate-screensaver", "cinnamon-screensaver", "gnome-screensaver", "xfce4-screensaver";
    // empty when the lock is known but not who holds it.
    std::string name;
    // How its state is known: a bus name ("org.mate.ScreenSaver"), "xscreensaver" (its root
    // window property), "ventana X11" (a covering window and a keyboard grab), "logind".
    std::string detectedBy;

    friend bool operator==(const LockScreenInfo&, const LockScreenInfo&) = default;
};

// How keys must be typed into one lock screen so that every one lands in its field.
struct LockScreenProfile {
    // A harmless key tap (Shift) that brings the prompt up before anything is typed.
    bool wakeWithShift = false;
    // How long to wait, at most, for the prompt to hold the keyboard (after the wake, if any);
    // zero asks once.
    std::chrono::milliseconds promptWait{0};
    // The least pause between two posted key events; zero keeps the routine's own pace.
    std::chrono::milliseconds minimumKeyGap{0};
    // Whether characters that have no key in the layout (typed through a spare key bound for
    // a moment) reach its field.
    bool takesKeylessCharacters = true;
    // Whether Escape empties its field. It then replaces Command+Delete, which deletes one
    // character in some lock screens and one word in others; the counted deletes follow
    // either way.
    bool escapeClearsField = false;

    friend bool operator==(const LockScreenProfile&, const LockScreenProfile&) = default;
};

}  // namespace ojovela

namespace ojovela {

// What is known of typing into the lock screen called `name` (a `LockScreenInfo::name`); the
// routine's defaults for a lock screen that is not in the table or has no name.
LockScreenProfile lockScreenProfile(const std::string& name);

}  // namespace ojovela
