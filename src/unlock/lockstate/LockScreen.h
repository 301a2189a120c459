#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ojovela {

// The lock screen that holds the session, as far as the platform can tell. Shown to the user
// (start line, `ojovela-ctl estado`, settings) and used to pick how to type into it.
struct LockScreenInfo {
    // The program, as its package names it: "i3lock", "xsecurelock", "xscreensaver",
    // "mate-screensaver", "cinnamon-screensaver", "gnome-screensaver", "xfce4-screensaver";
    // for a program that is not a known lock screen, its own name; empty when the lock is known
    // but not who holds it.
    std::string name;
    // How its state is known: a bus name ("org.mate.ScreenSaver"), "xscreensaver" (its root
    // window property), "ventana X11" (a covering window and a keyboard grab), "logind".
    std::string detectedBy;
    // The program behind it was shown to be a known lock screen (its executable, installed by
    // the system, is on the list) or the statement is the watcher's own observation. Only
    // proven readings decide anything, and only a proven lock screen is typed into.
    bool proven = false;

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

// What the system says of an executable, as the platform found it.
struct ExecutableFacts {
    std::string path;  // absolute, every link resolved
    // Only the administrator can change it or the folders above it: owned by root, written by
    // nobody else.
    bool installedBySystem = false;
};

// The known lock screens, by the programs they run, in one place. A program counts only when
// its executable is installed by the system; a path the user added in the preferences counts
// as one more lock screen, named by its file name. Returns the lock screen's name.
std::optional<std::string> knownLockScreen(const ExecutableFacts& executable,
                                           const std::vector<std::string>& userPaths = {});

// Whether `program` may answer for the screen-saver bus name `busName` ("org.mate.ScreenSaver"
// is mate-screensaver's; "org.freedesktop.ScreenSaver" may be any known lock screen's).
bool answersForBusName(const std::string& program, const std::string& busName);

// "contraseña NO escrita: …" reason for a lock screen that is not trusted, and the log line
// said once when a witness is ignored for it.
std::string untrustedLockScreenText(const std::string& program);

}  // namespace ojovela

namespace ojovela {

// What is known of typing into the lock screen called `name` (a `LockScreenInfo::name`); the
// routine's defaults for a lock screen that is not in the table or has no name.
LockScreenProfile lockScreenProfile(const std::string& name);

}  // namespace ojovela
