#include "platform/linux/composition/LinuxApp.h"

#include "base/ThreadDispatch.h"
#include "platform/linux/agent/AgentRunners.h"
#include "shell/DiagnosticsLog.h"

namespace ojovela::linux_platform {

namespace {

// An overlay with nowhere to show: the scan goes on without it.
class HeadlessOverlay final : public OverlayPlatform {
  public:
    std::vector<ScreenInfo> screens() override { return {}; }
    bool isApplicationRunning(const std::string&) override { return false; }
    std::shared_ptr<OverlayPanel> makePanel(Size, HUDModel&, const NotchGeometry&) override {
        return nullptr;
    }
};

std::unique_ptr<OverlayPlatform> makeOverlay(OverlayViewFactory views) {
    if (views) return std::make_unique<X11OverlayPlatform>(std::move(views));
    return std::make_unique<HeadlessOverlay>();
}

LinuxPlatform::Options withLockScreen(LinuxPlatform::Options options,
                                      X11LockScreenOverlay* lockScreen) {
    options.lockScreen = lockScreen;
    return options;
}

}  // namespace

LinuxApp::LinuxApp(MainQueue& main, Options options)
    : overlay_(makeOverlay(options.overlayViews)),
      lockScreen_(options.overlayViews ? std::make_unique<X11LockScreenOverlay>(systemLog_)
                                       : nullptr),
      platform_(makePlatform(main, *overlay_,
                             withLockScreen(std::move(options.platform), lockScreen_.get()))),
      keepAlive_(platform_->paths(), platform_->diagnostics(),
                 options.keepAliveForm
                     ? *options.keepAliveForm
                     : linux_agent::LinuxKeepAlive::formFor(linux_agent::realSystemctl())),
      agentRow_(keepAlive_.agent()),
      permissions_(LinuxPermissions::fromEnvironment()),
      systemInfo_(std::move(options.system)),
      uploader_(platform_->platform().dispatcher, platform_->diagnostics()),
      reportSender_(uploader_, systemInfo_,
                    ReportEndpoint::fromPreferences(*platform_->platform().preferences.standard(),
                                                    platform_->diagnostics())) {
    if (lockScreen_) lockScreen_->setProgramLog(&platform_->diagnostics());
}

LinuxApp::HandOff LinuxApp::handOffToKeepAlive(const Paths& paths) {
    DiagnosticsLog early(paths.logFile(), std::make_shared<WorkerQueue>(queues::log, 1),
                         SystemClock::instance());
    linux_agent::LinuxKeepAlive keepAlive(paths, early);
    const HandOff result{keepAlive.handOff(), keepAlive.form()};
    early.flush();
    return result;
}

AppServices LinuxApp::services() {
    AppServices services(permissions_, agentRow_, LinuxPermissions::distributionName());
    services.installAgent = [this] { keepAlive_.agent().install(); };
    services.bootoutAgent = [this] { keepAlive_.agent().bootout(); };
    services.flushLog = [this] { platform_->diagnostics().flush(); };
    return services;
}

std::unique_ptr<ReportModel> LinuxApp::newReport() {
    return std::make_unique<ReportModel>(reportCodec_, reportSender_, nullptr,
                                         &platform_->platform().dispatcher);
}

}  // namespace ojovela::linux_platform
