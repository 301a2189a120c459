#include <gtest/gtest.h>

#include "unlock/lockstate/LockScreen.h"

namespace ojovela {
namespace {

struct IdentityCase {
    const char* path;
    bool installedBySystem;
    std::optional<std::string> expected;
};

// Only a system-installed executable on the list, or one the user added, is a lock screen; a
// look-alike name elsewhere is not.
TEST(LockScreenIdentity, KnownExecutablesInstalledByTheSystem) {
    const std::vector<std::string> added = {"/opt/milock/bin/milock"};
    const IdentityCase cases[] = {
        {"/usr/bin/i3lock", true, "i3lock"},
        {"/usr/bin/i3lock", false, std::nullopt},  // a copy the user can change
        {"/home/ana/bin/i3lock", false, std::nullopt},
        {"/usr/bin/slock", true, "slock"},
        {"/usr/bin/xsecurelock", true, "xsecurelock"},
        {"/usr/libexec/xsecurelock/auth_x11", true, "xsecurelock"},
        {"/usr/libexec/other/auth_x11", true,
         std::nullopt},  // a helper's name alone proves nothing
        {"/usr/bin/xscreensaver", true, "xscreensaver"},
        {"/usr/libexec/xscreensaver/xscreensaver-auth", true, "xscreensaver"},
        {"/usr/libexec/mate-screensaver-dialog", true, "mate-screensaver"},
        {"/usr/share/cinnamon-screensaver/cinnamon-screensaver-main.py", true,
         "cinnamon-screensaver"},
        {"/usr/bin/xtrlock", true, "xtrlock"},
        {"/usr/bin/swaylock", true, "swaylock"},
        {"/usr/bin/remmina", true, std::nullopt},
        {"/usr/bin/xfreerdp", true, std::nullopt},
        {"/usr/bin/i3lock-fancy-but-not", true, std::nullopt},
        {"i3lock", true, std::nullopt},  // not a resolved path
        {"/opt/milock/bin/milock", true, "milock"},
        {"/opt/milock/bin/milock", false, std::nullopt},
        {"/opt/otro/bin/milock", true, std::nullopt},
    };
    for (const IdentityCase& c : cases) {
        EXPECT_EQ(knownLockScreen({c.path, c.installedBySystem}, added), c.expected)
            << c.path << (c.installedBySystem ? "" : " (not the system's)");
    }
}

TEST(LockScreenIdentity, EachScreenSaverNameBelongsToItsOwnProgram) {
    struct Case {
        const char* program;
        const char* busName;
        bool answers;
    };
    const Case cases[] = {
        {"mate-screensaver", "org.mate.ScreenSaver", true},
        {"xfce4-screensaver", "org.mate.ScreenSaver", false},
        {"gnome-shell", "org.gnome.ScreenSaver", true},
        {"gnome-screensaver", "org.gnome.ScreenSaver", true},
        {"cinnamon-screensaver", "org.cinnamon.ScreenSaver", true},
        {"xfce4-screensaver", "org.xfce.ScreenSaver", true},
        {"i3lock", "org.xfce.ScreenSaver", false},
        {"xfce4-screensaver", "org.freedesktop.ScreenSaver", true},
        {"", "org.freedesktop.ScreenSaver", false},
        {"mate-screensaver", "org.example.ScreenSaver", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answersForBusName(c.program, c.busName), c.answers)
            << c.program << " for " << c.busName;
    }
}

}  // namespace
}  // namespace ojovela
