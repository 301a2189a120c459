#include "windows/AppDelegate.h"

#include <utility>

namespace ojovela {

namespace {

bool beginsWithFallo(const std::optional<std::string>& text) {
    return text && text->starts_with("fallo");
}

}  // namespace

AppDelegate::AppDelegate(AppCore& core, WindowHost& host, AppServices services)
    : core_(core),
      host_(host),
      services_(std::move(services)),
      settingsModel_(SettingsModel::Services{
          core.platform().dispatcher, core.platform().log, core.vault(), core.store(), core.prefs(),
          services_.permissions, services_.agent, *this, services_.distribution,
          &core.platform().session.systemState, &core.platform().session.events,
          &core.platform().capture}) {}

AppDelegate::~AppDelegate() {
    if (enrollModel_) enrollModel_->stop();
    if (testModel_) testModel_->stop();
    if (guideModel_) guideModel_->stopPolling();
    if (LockController* controller = core_.lockController()) controller->onLock = [] {};
    // Every view goes before the model it shows.
    enrollWindow_.reset();
    settingsWindow_.reset();
    testWindow_.reset();
    guideWindow_.reset();
}

std::string AppDelegate::title(WindowKind kind, EnrollmentModel::Mode mode) {
    switch (kind) {
        case WindowKind::enrollment:
            return mode == EnrollmentModel::Mode::glasses ? "Añadir gafas" : "Configurar Ojovela";
        case WindowKind::settings:
            return "Ojovela";
        case WindowKind::test:
            return "Probar Ojovela";
        case WindowKind::guide:
            return "Bienvenida a Ojovela";
    }
    return "Ojovela";
}

// --- Launch and termination ---------------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching() {
    services_.installAgent();
    if (services_.translocated) {
        host_.alert(translocationMessage, translocationInformative);
    }
    host_.showStatusItem();
    startServices();
}

void AppDelegate::startServices() {
    if (servicesStarted_) return;
    servicesStarted_ = true;

    LockController* controller = core_.lockController();
    if (!controller) controller = &core_.buildLockController();
    controller->onLock = weakFactory_.bind([](AppDelegate& self) {
        self.closeWindow(WindowKind::test);
        self.closeWindow(WindowKind::enrollment);
    });
    controller->start();

    auto standard = core_.platform().preferences.standard();
    if (standard->boolForKey(didGuideKey)) {
        if (!core_.store().isEnrolled()) presentEnrollment(EnrollmentModel::Mode::face);
    } else {
        standard->set(didGuideKey, true);
        beginFirstRun();
    }
    observeControlNotifications();
}

void AppDelegate::beginFirstRun() {
    if (core_.store().isEnrolled()) return;
    Log& log = core_.platform().log;
    log.log("primer arranque: empieza la configuración");
    CaptureSystem& capture = core_.platform().capture;
    if (capture.authorizationStatus() == CameraAuthorization::authorized) {
        presentAndStartEnrollment();
        return;
    }
    host_.activate();
    MainQueue& main = core_.platform().dispatcher.main();
    capture.requestAccess([&main, &log, weak = weakFactory_.weakPtr()](bool granted) {
        main.post([&log, weak, granted] {
            AppDelegate* self = weak.get();
            if (!self) return;
            log.log(std::string("primer arranque: cámara ") + (granted ? "permitida" : "denegada"));
            if (granted) {
                self->presentAndStartEnrollment();
            } else {
                self->showSettings();
            }
        });
    });
}

void AppDelegate::presentAndStartEnrollment() {
    presentEnrollment(EnrollmentModel::Mode::face);
    if (enrollModel_) enrollModel_->start();
}

void AppDelegate::observeControlNotifications() {
    ControlNotificationPort& port = core_.platform().session.controlNotifications;
    observers_.push_back(
        port.observe(guideNotification,
                     weakFactory_.bind([](AppDelegate& self, const std::optional<std::string>&) {
                         self.showGuide();
                     })));
    observers_.push_back(
        port.observe(simulateNotification, [&core = core_](const std::optional<std::string>&) {
            if (LockController* controller = core.lockController()) controller->simulate();
        }));
    observers_.push_back(
        port.observe(demoNotification, [&core = core_](const std::optional<std::string>& text) {
            if (LockController* controller = core.lockController()) {
                controller->demo(!beginsWithFallo(text));
            }
        }));
}

void AppDelegate::applicationShouldHandleReopen() {
    showSettings();
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    services_.bootoutAgent();
    services_.flushLog();
}

// --- Status menu
// ----------------------------------------------------------------------------------

std::vector<MenuItem> AppDelegate::menuItems() const {
    return statusMenuItems(core_.store().isEnrolled(), core_.prefs().unlockEnabled());
}

void AppDelegate::perform(MenuAction action) {
    switch (action) {
        case MenuAction::none:
            return;
        case MenuAction::toggleUnlock:
            return toggleUnlock();
        case MenuAction::showTest:
            return showTest();
        case MenuAction::showEnrollment:
            return presentEnrollment(EnrollmentModel::Mode::face);
        case MenuAction::lockNow:
            return lockNow();
        case MenuAction::showGuide:
            return showGuide();
        case MenuAction::showReport:
            return showReport();
        case MenuAction::showSettings:
            return showSettings();
        case MenuAction::quit:
            return host_.terminate();
    }
}

void AppDelegate::toggleUnlock() {
    core_.prefs().setUnlockEnabled(!core_.prefs().unlockEnabled());
}

void AppDelegate::lockNow() {
    core_.probes().lockScreenNow();
}

// --- Window presenters
// ----------------------------------------------------------------------------

WindowActions AppDelegate::actionsFor(WindowKind kind) {
    return WindowActions{
        .enroll = weakFactory_.bind(
            [](AppDelegate& self, EnrollmentModel::Mode mode) { self.presentEnrollment(mode); }),
        .settings = weakFactory_.bind([](AppDelegate& self) { self.showSettings(); }),
        .test = weakFactory_.bind([](AppDelegate& self) { self.showTest(); }),
        .close = weakFactory_.bind([kind](AppDelegate& self) { self.closeWindow(kind); }),
        .closed = weakFactory_.bind([kind](AppDelegate& self) { self.windowWillClose(kind); }),
    };
}

void AppDelegate::present(AppWindow& window) {
    window.bringToFront();
}

void AppDelegate::presentEnrollment(EnrollmentModel::Mode mode) {
    if (enrollWindow_ && enrollModel_ && enrollModel_->mode() == mode) {
        present(*enrollWindow_);
        return;
    }
    closeWindow(WindowKind::enrollment);
    // The enrollment and the live test must not hold cameras at the same time.
    closeWindow(WindowKind::test);
    const Platform& p = core_.platform();
    enrollModel_ = std::make_unique<EnrollmentModel>(
        mode, p.dispatcher, p.log, p.capture, p.faceEngine, core_.faceTiming(), core_.store());
    enrollModel_->chooseCamera(core_.prefs().lockCamera());
    enrollWindow_ =
        host_.makeEnrollmentWindow({WindowKind::enrollment, title(WindowKind::enrollment, mode),
                                    actionsFor(WindowKind::enrollment)},
                                   *enrollModel_);
    present(*enrollWindow_);
}

void AppDelegate::showSettings() {
    if (!settingsWindow_) {
        settingsWindow_ =
            host_.makeSettingsWindow({WindowKind::settings, title(WindowKind::settings, {}),
                                      actionsFor(WindowKind::settings)},
                                     settingsModel_);
    }
    present(*settingsWindow_);
}

void AppDelegate::showTest() {
    if (testWindow_) {
        present(*testWindow_);
        return;
    }
    testModel_ = std::make_unique<TestModel>(core_);
    testWindow_ = host_.makeTestWindow(
        {WindowKind::test, title(WindowKind::test, {}), actionsFor(WindowKind::test)}, *testModel_);
    present(*testWindow_);
    testModel_->start();
}

void AppDelegate::showGuide() {
    if (guideWindow_) {
        present(*guideWindow_);
        return;
    }
    const Platform& p = core_.platform();
    guideModel_ = std::make_unique<GuideModel>(GuideModel::Services{
        p.dispatcher, core_.store(), core_.vault(), services_.permissions, *this,
        [&core = core_] {
            if (LockController* controller = core.lockController()) controller->demo(true);
        },
        weakFactory_.bind([](AppDelegate& self) { self.closeWindow(WindowKind::guide); }),
        services_.distribution});
    guideWindow_ = host_.makeGuideWindow(
        {WindowKind::guide, title(WindowKind::guide, {}), actionsFor(WindowKind::guide)},
        *guideModel_);
    guideModel_->startPolling();
    present(*guideWindow_);
}

void AppDelegate::showReport() {
    services_.openReportWindow();
}

bool AppDelegate::isOpen(WindowKind kind) const {
    switch (kind) {
        case WindowKind::enrollment:
            return enrollWindow_ != nullptr;
        case WindowKind::settings:
            return settingsWindow_ != nullptr;
        case WindowKind::test:
            return testWindow_ != nullptr;
        case WindowKind::guide:
            return guideWindow_ != nullptr;
    }
    return false;
}

void AppDelegate::closeWindow(WindowKind kind) {
    AppWindow* window = nullptr;
    switch (kind) {
        case WindowKind::enrollment:
            window = enrollWindow_.get();
            break;
        case WindowKind::settings:
            window = settingsWindow_.get();
            break;
        case WindowKind::test:
            window = testWindow_.get();
            break;
        case WindowKind::guide:
            window = guideWindow_.get();
            break;
    }
    if (!window) return;
    window->close();
    // A toolkit that closed the window without telling still gets the close handling.
    if (kind != WindowKind::settings && isOpen(kind)) windowWillClose(kind);
}

void AppDelegate::windowWillClose(WindowKind kind) {
    // The window may be closing from inside its own code: it and its model are destroyed
    // from the main queue, once that code has returned.
    std::shared_ptr<AppWindow> window;
    std::shared_ptr<void> model;
    switch (kind) {
        case WindowKind::guide:
            if (guideModel_) guideModel_->stopPolling();
            window = std::move(guideWindow_);
            model = std::move(guideModel_);
            break;
        case WindowKind::enrollment:
            if (enrollModel_) enrollModel_->stop();
            window = std::move(enrollWindow_);
            model = std::move(enrollModel_);
            break;
        case WindowKind::test:
            if (testModel_) testModel_->stop();
            window = std::move(testWindow_);
            model = std::move(testModel_);
            break;
        case WindowKind::settings:
            return;
    }
    if (!window && !model) return;
    core_.platform().dispatcher.main().post(
        [window = std::move(window), model = std::move(model)]() mutable {
            window.reset();  // the view goes before the model it shows
            model.reset();
        });
}

}  // namespace ojovela
