#pragma once

#include <filesystem>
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

    // The start line, as logged.
    static std::string describe(const X11Session* x11, const DBusSession::Facilities& buses,
                                bool waylandSession = false,
                                const std::vector<std::string>& lockSources = {});

  private:
    std::vector<std::shared_ptr<LockStateSource>> lockSources() const;
    std::vector<std::string> watchedLockSources() const;

    std::shared_ptr<const LockScreenIdentifier> identifier_;
    std::shared_ptr<X11Session> x11_;
    std::shared_ptr<DBusSession> bus_;
    std::shared_ptr<X11LockWatch> lockWatch_;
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
