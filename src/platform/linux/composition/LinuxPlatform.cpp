#include "platform/linux/composition/LinuxPlatform.h"

#include "store/Prefs.h"

#include "base/Format.h"
#include "platform/linux/face/CameraChoice.h"
#include "platform/linux/secrets/Secrets.h"
#include "platform/linux/wayland/WaylandSession.h"

namespace ojovela::linux_platform {

namespace {

std::unique_ptr<CaptureSystem> makeCapture(Dispatcher& dispatcher, Log& log,
                                           const LinuxPlatform::Options& options,
                                           const std::filesystem::path& folder) {
    if (!options.cameraFile) return makeCaptureSystem(dispatcher, log, emitterControlsIn(folder));
    log.log("cámara: se reproducen los archivos de " + options.cameraFile->string() + " a " +
            fixed1(options.cameraFileRate) +
            " imágenes por segundo en lugar de la cámara (demostración o prueba)");
    return makeFileCaptureSystem(dispatcher, log, *options.cameraFile, options.cameraFileRate);
}

// The lock screens the user added in the preferences join the known ones; a caller's own list
// (tests) stands as it is.
LinuxDesktopSession::Options withUserLockScreens(LinuxDesktopSession::Options session,
                                                 FilePreferencesSystem& preferences) {
    if (session.extraLockScreens.empty()) {
        session.extraLockScreens = extraLockScreens(*preferences.standard());
    }
    if (!session.wayland) {
        session.wayland = [](MainQueue& main, std::shared_ptr<const LockScreenIdentifier> id) {
            return openWaylandAdapters(main, std::move(id));
        };
    }
    return session;
}

}  // namespace

LinuxPlatform::LinuxPlatform(MainQueue& main, OverlayPlatform& overlay, Options options)
    : paths_(std::move(options.paths)),
      dispatcher_(main),
      log_(paths_.logFile(), std::make_shared<WorkerQueue>(queues::log, 1), dispatcher_.clock()),
      preferences_(paths_.preferencesDirectory()),
      capture_(makeCapture(dispatcher_, log_, options, paths_.preferencesDirectory())),
      engine_(std::move(options.faceModels), log_),
      session_(main, log_, withUserLockScreens(std::move(options.session), preferences_)),
      secrets_(makeSecretStore(log_)),
      account_(makeAccountVerifier(log_, std::move(options.pamService))),
      overlay_(overlay),
      lockScreen_(options.lockScreen ? *options.lockScreen
                                     : static_cast<LockScreenOverlay&>(noLockScreen_)) {}

Platform LinuxPlatform::platform() {
    return Platform{
        .dispatcher = dispatcher_,
        .log = log_,
        .paths = paths_,
        .preferences = preferences_,
        .capture = *capture_,
        .faceEngine = engine_,
        .session =
            {
                .systemState = session_.systemState(),
                .inputTaps = session_.inputTaps(),
                .trackpad = session_.trackpad(),
                .desktop = session_.desktop(),
                .keyboardLayouts = session_.keyboardLayouts(),
                .keyPoster = session_.keyPoster(),
                .events = session_.sessionEvents(),
                .controlNotifications = session_.controlNotifications(),
                .processActivity = activity_,
                .typingPauses = session_.typingPauses(),
                .typingClock = dispatcher_.clock(),
            },
        .secrets = *secrets_,
        .account = *account_,
        .overlay = {.panels = overlay_, .lockScreen = lockScreen_},
    };
}

std::unique_ptr<LinuxPlatform> makePlatform(MainQueue& main, OverlayPlatform& overlay,
                                            LinuxPlatform::Options options) {
    return std::make_unique<LinuxPlatform>(main, overlay, std::move(options));
}

}  // namespace ojovela::linux_platform
