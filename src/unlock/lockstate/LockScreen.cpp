#include "unlock/lockstate/LockScreen.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace ojovela {

namespace {

using std::chrono::milliseconds;

// Measured under Xvfb against Debian's builds, typing through XTest with a password that holds
// shifted, symbol and keyless characters, in the us, de and fr layouts. A locker missing here
// keeps the defaults: no wake, the routine's own pace, Command+Delete plus counted deletes.
const std::array<std::pair<const char*, LockScreenProfile>, 7> profiles = {{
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
    // Reads keys through the keymap it loaded at start: a character typed through a spare key
    // bound later arrives as another character, and the password is refused.
    {"slock", {.takesKeylessCharacters = false}},
    // The same: an ASCII password typed at 150 ms unlocks it, one with "Ñ" and "ú" never does.
    {"xtrlock", {.takesKeylessCharacters = false}},
    // Typed through a virtual keyboard under sway: reads keys at any pace, every character on
    // the keymap that comes with them; Escape empties its field, BackSpace deletes one character.
    {"swaylock", {.escapeClearsField = true}},
}};

struct KnownLockScreen {
    const char* name;
    // Executables by file name; "folder/*" stands for every program in a folder of that name
    // (the helpers a lock screen installs beside each other, scripts of an interpreted one).
    std::array<const char*, 4> programs;
};

// The only programs the password is typed into.
const std::array<KnownLockScreen, 13> knownLockScreens = {{
    {"i3lock", {"i3lock", "i3lock-color"}},
    {"xsecurelock", {"xsecurelock", "xsecurelock/*"}},
    {"slock", {"slock"}},
    {"xscreensaver", {"xscreensaver", "xscreensaver-auth", "xscreensaver-gfx", "xscreensaver/*"}},
    {"mate-screensaver", {"mate-screensaver", "mate-screensaver-dialog"}},
    {"cinnamon-screensaver", {"cinnamon-screensaver", "cinnamon-screensaver/*"}},
    {"gnome-screensaver", {"gnome-screensaver", "gnome-screensaver-dialog"}},
    {"xfce4-screensaver", {"xfce4-screensaver", "xfce4-screensaver-dialog"}},
    {"light-locker", {"light-locker"}},
    {"xtrlock", {"xtrlock"}},
    {"swaylock", {"swaylock"}},
    {"gnome-shell", {"gnome-shell"}},
    {"kscreenlocker", {"kscreenlocker_greet"}},
}};

struct BusOwner {
    const char* busName;
    std::array<const char*, 2> programs;
};

const std::array<BusOwner, 4> busOwners = {{
    {"org.gnome.ScreenSaver", {"gnome-screensaver", "gnome-shell"}},
    {"org.mate.ScreenSaver", {"mate-screensaver"}},
    {"org.cinnamon.ScreenSaver", {"cinnamon-screensaver"}},
    {"org.xfce.ScreenSaver", {"xfce4-screensaver"}},
}};

std::string_view fileName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folderName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string_view() : fileName(path.substr(0, slash));
}

bool runs(const KnownLockScreen& known, std::string_view path) {
    return std::any_of(known.programs.begin(), known.programs.end(), [&](const char* program) {
        if (!program) return false;
        const std::string_view pattern(program);
        if (pattern.ends_with("/*")) {
            return folderName(path) == pattern.substr(0, pattern.size() - 2);
        }
        return fileName(path) == pattern;
    });
}

}  // namespace

std::optional<std::string> knownLockScreen(const ExecutableFacts& executable,
                                           const std::vector<std::string>& userPaths) {
    if (!executable.installedBySystem || !executable.path.starts_with('/')) return std::nullopt;
    for (const KnownLockScreen& known : knownLockScreens) {
        if (runs(known, executable.path)) return std::string(known.name);
    }
    for (const std::string& path : userPaths) {
        if (path == executable.path) return std::string(fileName(path));
    }
    return std::nullopt;
}

bool answersForBusName(const std::string& program, const std::string& busName) {
    for (const BusOwner& owner : busOwners) {
        if (busName != owner.busName) continue;
        return std::any_of(owner.programs.begin(), owner.programs.end(),
                           [&](const char* p) { return p && program == p; });
    }
    // A name many programs take: any lock screen that proved itself.
    return busName == "org.freedesktop.ScreenSaver" && !program.empty();
}

std::string untrustedLockScreenText(const std::string& program) {
    return (program.empty() ? std::string("un programa sin identificar") : program) +
           " no es una pantalla de bloqueo conocida";
}

LockScreenProfile lockScreenProfile(const std::string& name) {
    for (const auto& [known, profile] : profiles) {
        if (name == known) return profile;
    }
    return {};
}

}  // namespace ojovela
