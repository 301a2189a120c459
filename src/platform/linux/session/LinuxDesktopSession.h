#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "platform/linux/session/PacedSleeper.h"
#include "platform/linux/session/dbus/DBusSession.h"
#include "platform/linux/session/x11/X11LockWatch.h"
#include "platform/linux/session/x11/X11Session.h"
#include "unlock/input/DesktopPort.h"
#include "unlock/input/InputTapPort.h"
#include "unlock/input/TrackpadPort.h"
#include "unlock/lockstate/LockStateCombiner.h"
#include "unlock/lockstate/LockStateReport.h"
#include "unlock/lockstate/SessionEventsPort.h"
#include "unlock/lockstate/SystemStatePort.h"
#include "unlock/typing/KeyEventPoster.h"
#include "unlock/typing/KeyboardLayoutPort.h"
#include "unlock/typing/Sleeper.h"

namespace ojovela::linux_platform {

// Every desktop-session adapter of an X11 session, built together over one display and one
// pair of bus connections. What the session lacks is named in one log line at start; the
// adapters for it answer "unknown", and nothing else is affected.
class LinuxDesktopSession {
  public:
    // What a Wayland compositor offers in place of the X11 ways (built in platform/linux/wayland).
    struct WaylandAdapters {
        std::shared_ptr<LockStateSource> lockSource;  // null: the compositor shows no lock
        std::unique_ptr<KeyEventPoster> keyPoster;    // null: no way to type
        // Seconds since the last input the compositor saw; none when unknown.
        std::function<std::optional<double>()> secondsSinceInput;
        std::vector<std::string> missing;  // what it lacks, for the start line
        std::shared_ptr<void> keepAlive;   // what the adapters above need running
    };
    using WaylandFactory = std::function<WaylandAdapters(
        MainQueue& main, std::shared_ptr<const LockScreenIdentifier> identifier)>;

    struct Options {
        std::string display;  // empty: $DISPLAY
        DBusSession::Options buses;
        std::filesystem::path inputDevices = "/dev/input";
        // "x11", "wayland", ...; nullopt: $XDG_SESSION_TYPE.
        std::optional<std::string> sessionType = std::nullopt;
        // Executables of lock screens the user added in the preferences, besides the known ones.
        std::vector<std::string> extraLockScreens = {};
        // Replaces the identifier built from `extraLockScreens`; for tests.
        std::shared_ptr<const LockScreenIdentifier> identifier = nullptr;
        // Builds the Wayland adapters in a Wayland session; none: that session cannot be typed
        // into.
        WaylandFactory wayland = nullptr;
    };

    // Logs "sesión de escritorio: ..." once. `main` must outlive the session.
    LinuxDesktopSession(MainQueue& main, Log& log, Options options);
    LinuxDesktopSession(MainQueue& main, Log& log);
    ~LinuxDesktopSession();
    LinuxDesktopSession(const LinuxDesktopSession&) = delete;
    LinuxDesktopSession& operator=(const LinuxDesktopSession&) = delete;

    SystemStatePort& systemState() { return *systemState_; }
    InputTapPort& inputTaps() { return *inputTaps_; }
    TrackpadPort& trackpad() { return *trackpad_; }
    DesktopPort& desktop() { return *desktop_; }
    KeyboardLayoutPort& keyboardLayouts() { return *keyboardLayouts_; }
    KeyEventPoster& keyPoster() { return *keyPoster_; }
    // The pauses of the typing routine, kept to their schedule.
    Sleeper& typingPauses() { return typingPauses_; }
    SessionEventsPort& sessionEvents() { return *sessionEvents_; }
    ControlNotificationPort& controlNotifications() { return *bus_; }
    // What is watched for the lock state, and what it says now. Any thread.
    LockStateReport lockReport() const;

    // How the password is typed, and why not the other ways; for the start line, `ojovela-ctl
    // estado` and the settings window.
    const std::string& typingPath() const { return typingPath_; }

    // Said once at start in a Wayland session.
    static constexpr const char* waylandPanelLine =
        "panel: no se muestra en Wayland: la pantalla de bloqueo queda por encima de todas las "
        "ventanas";

    // The start line, as logged.
    static std::string describe(const X11Session* x11, const DBusSession::Facilities& buses,
                                bool waylandSession = false,
                                const std::vector<std::string>& lockSources = {},
                                const std::vector<std::string>& waylandMissing = {},
                                const std::string& typingPath = {});
    // `typingPath` for a session of this kind.
    static std::string describeTyping(bool waylandSession, bool waylandTyping, bool x11,
                                      bool xtest);

  private:
    std::vector<std::shared_ptr<LockStateSource>> lockSources() const;
    std::vector<std::string> watchedLockSources() const;

    std::shared_ptr<const LockScreenIdentifier> identifier_;
    std::shared_ptr<X11Session> x11_;
    std::shared_ptr<DBusSession> bus_;
    std::shared_ptr<X11LockWatch> lockWatch_;
    WaylandAdapters wayland_;
    std::string typingPath_;
    std::shared_ptr<LockStateCombiner> lock_;
    std::unique_ptr<SystemStatePort> systemState_;
    std::unique_ptr<InputTapPort> inputTaps_;
    std::unique_ptr<TrackpadPort> trackpad_;
    std::unique_ptr<DesktopPort> desktop_;
    std::unique_ptr<KeyboardLayoutPort> keyboardLayouts_;
    std::unique_ptr<KeyEventPoster> keyPoster_;
    std::unique_ptr<SessionEventsPort> sessionEvents_;
    PacedSleeper typingPauses_;
};

}  // namespace ojovela::linux_platform
