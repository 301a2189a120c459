#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/Paths.h"
#include "base/ThreadDispatch.h"
#include "overlay/OverlayPlatform.h"
#include "platform/linux/FilePreferences.h"
#include "platform/linux/LinuxOverlay.h"
#include "platform/linux/face/ModuleFaceEngine.h"
#include "platform/linux/secrets/PamAccountVerifier.h"
#include "platform/linux/session/LinuxDesktopSession.h"
#include "shell/DiagnosticsLog.h"
#include "shell/Platform.h"
#include "unlock/ProcessActivityPort.h"

namespace ojovela::linux_platform {

// The real adapters of a Linux desktop, built together: threads over the program's main
// queue, the diagnostics log and the file preferences at the user's places, the camera layer
// the preferences pick, the dlib engine, the X11 session and its buses, the Secret Service
// keyring and PAM, and syslog. Destroying it stops what it started.
class LinuxPlatform {
  public:
    struct Options {
        Paths paths = Paths::fromEnvironment();
        LinuxDesktopSession::Options session;
        FaceModels faceModels = FaceModels::defaults();
        std::string pamService = PamAccountVerifier::defaultService;
        // What lifts the overlay above the lock screen; none when absent.
        LockScreenOverlay* lockScreen = nullptr;
        // Files played as the camera instead of the V4L2 devices, for demonstrations and
        // tests; only the program's own command line sets it.
        std::optional<std::filesystem::path> cameraFile;
        double cameraFileRate = 15;
    };

    // `main` is the program's main queue; `overlay` makes the overlay's windows with the
    // program's toolkit. Both must outlive the platform.
    LinuxPlatform(MainQueue& main, OverlayPlatform& overlay, Options options);
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    Platform platform();
    const Paths& paths() const { return paths_; }
    DiagnosticsLog& diagnostics() { return log_; }
    LinuxDesktopSession& session() { return session_; }

  private:
    const Paths paths_;
    ThreadDispatcher dispatcher_;
    DiagnosticsLog log_;
    FilePreferencesSystem preferences_;
    std::unique_ptr<CaptureSystem> capture_;
    ModuleFaceEngine engine_;
    LinuxDesktopSession session_;
    NoProcessActivity activity_;
    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<AccountVerifier> account_;
    OverlayPlatform& overlay_;
    SyslogSystemLog systemLog_;
    NoLockScreenOverlay noLockScreen_{systemLog_};
    LockScreenOverlay& lockScreen_;
};

std::unique_ptr<LinuxPlatform> makePlatform(MainQueue& main, OverlayPlatform& overlay,
                                            LinuxPlatform::Options options = {});

}  // namespace ojovela::linux_platform
