// The program `ojovela`: a tray application with no main window. The preferences are migrated
// before anything reads them; then the Qt application, the one delegate, and the loop.

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/HeadlessOverlay.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "platform/linux/FilePreferences.h"
#include "platform/linux/composition/LinuxPlatform.h"
#include "platform/qt/QtMainQueue.h"
#include "shell/AppCore.h"
#include "shell/PreferencesMigration.h"
#include "ui/AppWindows.h"
#include "ui/EnrollmentView.h"
#include "ui/TestView.h"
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

}  // namespace

int main(int argc, char** argv) {
    const Paths paths = Paths::fromEnvironment();
    {
        linux_platform::FilePreferencesSystem preferences(paths.preferencesDirectory());
        migratePreferences(preferences);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("Ojovela");
    QApplication::setApplicationVersion(OJOVELA_VERSION);
    QApplication::setDesktopFileName("ojovela");
    QApplication::setQuitOnLastWindowClosed(false);

    app::SingleInstance instance;
    const auto claim = instance.claim();
    if (claim == app::SingleInstance::Claim::handedOver) return 0;

    qt::QtMainQueue main;
    app::HeadlessOverlay overlay;
    linux_platform::LinuxPlatform::Options options;
    options.paths = paths;
    const auto platform = linux_platform::makePlatform(main, overlay, std::move(options));
    Log& log = platform->diagnostics();
    if (claim == app::SingleInstance::Claim::noBus) {
        log.log("sin bus de sesión: no se evita una segunda copia de Ojovela");
    }

    auto core = std::make_unique<AppCore>(platform->platform());
    ui::QtWindowHost::ContentFactories factories;
    factories.enrollment = [&main, &core](ui::HostedWindow& window, EnrollmentModel& model) {
        ui::EnrollmentView::Actions actions;
        actions.hasStoredPassword = [&core] { return core->vault().hasStoredPassword(); };
        actions.close = window.actions().close;
        actions.openSettings = window.actions().settings;
        return new ui::EnrollmentView(model, main, std::move(actions));
    };
    factories.test = [&main](ui::HostedWindow&, TestModel& model) {
        return new ui::TestView(model, main);
    };
    ui::QtWindowHost host(QIcon(), std::move(factories));

    AppServices services;
    services.flushLog = [&platform] { platform->diagnostics().flush(); };
    auto delegate = std::make_unique<AppDelegate>(*core, host, std::move(services));
    host.setDelegate(delegate.get());
    host.onNoTray = [&log, &delegate] {
        log.log("bandeja del sistema no disponible: Ojovela sigue activo y abre los ajustes");
        QTimer::singleShot(0, [&delegate] { delegate->showSettings(); });
    };
    instance.onReopen = [&delegate] { delegate->applicationShouldHandleReopen(); };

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
    platform->diagnostics().flush();
    return status;
}
