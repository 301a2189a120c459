// The program `ojovela`: a tray application with no main window. The preferences are migrated
// before anything reads them; then the Qt application, the one delegate, and the loop.

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "app/ctl/CtlStatus.h"
#include "platform/linux/FilePreferences.h"
#include "platform/linux/ProcessHardening.h"
#include "platform/linux/composition/LinuxApp.h"
#include "platform/linux/face/FileCapture.h"
#include "platform/qt/QtMainQueue.h"
#include "shell/AppCore.h"
#include "shell/PreferencesMigration.h"
#include "ui/AppWindows.h"
#include "ui/EnrollmentView.h"
#include "ui/GuideView.h"
#include "ui/LockHUDView.h"
#include "ui/ReportWindow.h"
#include "ui/SettingsView.h"
#include "ui/Symbols.h"
#include "ui/TestView.h"
#include "ui/TrayIcon.h"
#include "windows/AppDelegate.h"

using namespace ojovela;

namespace {

const char* signalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "?";
    }
}

// The command line: the file camera only for a demonstration or a test that asks on it; Qt
// gets the other arguments.
struct CommandLine {
    linux_platform::CameraFileFlags camera;
    std::vector<std::string> arguments;
    std::vector<char*> qtArguments;
    int qtCount = 0;
};

std::unique_ptr<CommandLine> readCommandLine(int argc, char** argv) {
    auto line = std::make_unique<CommandLine>();
    line->arguments.assign(argv + 1, argv + argc);
    line->camera = linux_platform::takeCameraFileFlags(line->arguments);
    line->qtArguments.push_back(argv[0]);
    for (auto& argument : line->arguments) line->qtArguments.push_back(argument.data());
    line->qtArguments.push_back(nullptr);
    line->qtCount = static_cast<int>(line->qtArguments.size()) - 1;
    return line;
}

void logInstanceClaim(Log& log, app::SingleInstance::Claim claim) {
    if (claim == app::SingleInstance::Claim::noBus) {
        log.log("sin bus de sesión: no se evita una segunda copia de Ojovela");
    } else if (claim == app::SingleInstance::Claim::ownerRuns) {
        log.log(
            "el nombre brasquel.ojovela lo tiene otro proceso que no responde como Ojovela: "
            "Ojovela arranca igualmente");
    }
}

ui::QtWindowHost::ContentFactories windowViews(qt::QtMainQueue& main,
                                               std::unique_ptr<AppCore>& core) {
    ui::QtWindowHost::ContentFactories views;
    views.settings = [](ui::HostedWindow&, SettingsModel& model) -> QWidget* {
        return new ui::SettingsView(model);
    };
    views.guide = [](ui::HostedWindow&, GuideModel& model) -> QWidget* {
        return new ui::GuideView(model, ui::accentGreen());
    };
    views.enrollment = [&main, &core](ui::HostedWindow& window,
                                      EnrollmentModel& model) -> QWidget* {
        ui::EnrollmentView::Actions actions;
        actions.hasStoredPassword = [&core] { return core->vault().hasStoredPassword(); };
        actions.close = window.actions().close;
        actions.openSettings = window.actions().settings;
        return new ui::EnrollmentView(model, main, std::move(actions));
    };
    views.test = [&main](ui::HostedWindow&, TestModel& model) -> QWidget* {
        return new ui::TestView(model, main);
    };
    return views;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can hold a password.
    linux_platform::hardenProcess();
    const auto line = readCommandLine(argc, argv);
    const auto& camera = line->camera;
    if (!camera.error.empty()) {
        std::fprintf(stderr, "ojovela: %s\n", camera.error.c_str());
        return 2;
    }

    const Paths paths = Paths::fromEnvironment();
    {
        linux_platform::FilePreferencesSystem preferences(paths.preferencesDirectory());
        migratePreferences(preferences);
    }
    // A demonstration or a test runs the copy it started.
    linux_platform::LinuxApp::Options options;
    if (!camera.source) {
        const auto handOff = linux_platform::LinuxApp::handOffToKeepAlive(paths);
        if (handOff.handedOff) return 0;
        options.keepAliveForm = handOff.form;
    }

    QApplication application(line->qtCount, line->qtArguments.data());
    QApplication::setApplicationName("Ojovela");
    QApplication::setApplicationVersion(OJOVELA_VERSION);
    QApplication::setDesktopFileName("ojovela");
    QApplication::setQuitOnLastWindowClosed(false);

    app::SingleInstance instance;
    const auto claim = instance.claim();
    if (claim == app::SingleInstance::Claim::handedOver) return 0;

    qt::QtMainQueue main;
    options.platform.paths = paths;
    options.platform.cameraFile = camera.source;
    options.platform.cameraFileRate = camera.framesPerSecond;
    if (QGuiApplication::platformName() == "xcb") {
        options.overlayViews = linux_platform::overlayViews<ui::LockHUDView>();
    }
    options.system = {.version = OJOVELA_VERSION, .build = OJOVELA_BUILD};
    linux_platform::LinuxApp desktop(main, std::move(options));
    auto& platform = desktop.platform();
    Log& log = platform.diagnostics();
    logInstanceClaim(log, claim);

    auto core = std::make_unique<AppCore>(platform.platform());
    ui::ReportWindow reportWindow([&desktop] { return desktop.newReport(); });

    ui::QtWindowHost host(ui::trayIcon(), windowViews(main, core));

    AppServices services = desktop.services();
    services.openReportWindow = [&reportWindow] { reportWindow.open(); };
    auto delegate = std::make_unique<AppDelegate>(*core, host, std::move(services));
    host.setDelegate(delegate.get());
    host.onNoTray = [&log, &delegate] {
        log.log("bandeja del sistema no disponible: Ojovela sigue activo y abre los ajustes");
        QTimer::singleShot(0, [&delegate] { delegate->showSettings(); });
    };
    instance.onReopen = [&delegate] { delegate->applicationShouldHandleReopen(); };
    instance.status = [&core, &platform] {
        auto status = ctl::statusFromCore(*core);
        ctl::setLockState(status, platform.session().lockReport());
        return ctl::statusJson(status).dump();
    };

    app::TerminationSignals signals([&log](int signal) {
        log.log(std::string("terminación pedida por la señal ") + signalName(signal));
        QCoreApplication::quit();
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate->applicationWillTerminate(); });
    QTimer::singleShot(0, [&delegate] { delegate->applicationDidFinishLaunching(); });

    const int status = QApplication::exec();
    delegate.reset();
    core->destroyLockController();
    core.reset();
    platform.diagnostics().flush();
    return status;
}
