#include "windows/AppDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/Prints.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

using Mode = EnrollmentModel::Mode;
using Lines = std::vector<std::string>;

// A toolkit that records what the delegate asks of it. Its windows report their closing at
// once, from inside `close`, as real toolkits do.
class FakeHost final : public WindowHost {
  public:
    struct Record {
        WindowKind kind;
        std::string title;
        WindowActions actions;
        int fronts = 0;
        bool closed = false;
    };

    class Window final : public AppWindow {
      public:
        explicit Window(std::shared_ptr<Record> record) : record_(std::move(record)) {}
        void bringToFront() override { ++record_->fronts; }
        void close() override {
            record_->closed = true;
            record_->actions.closed();
        }

      private:
        std::shared_ptr<Record> record_;
    };

    std::unique_ptr<AppWindow> makeEnrollmentWindow(WindowSpec spec, EnrollmentModel&) override {
        return make(std::move(spec));
    }
    std::unique_ptr<AppWindow> makeSettingsWindow(WindowSpec spec, SettingsModel&) override {
        return make(std::move(spec));
    }
    std::unique_ptr<AppWindow> makeTestWindow(WindowSpec spec, TestModel&) override {
        return make(std::move(spec));
    }
    std::unique_ptr<AppWindow> makeGuideWindow(WindowSpec spec, GuideModel&) override {
        return make(std::move(spec));
    }
    void showStatusItem() override { events.push_back("status item"); }
    void activate() override { events.push_back("activate"); }
    void alert(const std::string& message, const std::string&) override {
        events.push_back("alert: " + message);
    }
    void terminate() override { events.push_back("terminate"); }

    // Titles of the windows made so far, in order.
    Lines made() const {
        Lines titles;
        for (const auto& record : records) titles.push_back(record->title);
        return titles;
    }
    Record& last() { return *records.back(); }

    std::vector<std::shared_ptr<Record>> records;
    Lines events;

  private:
    std::unique_ptr<AppWindow> make(WindowSpec spec) {
        auto record = std::make_shared<Record>(
            Record{spec.kind, std::move(spec.title), std::move(spec.actions)});
        records.push_back(record);
        return std::make_unique<Window>(record);
    }
};

class GrantedPermissions final : public SystemPermissions {
  public:
    bool cameraAllowed() override { return true; }
    KeyPosting keyPosting() override { return KeyPosting::allowed; }
};

class IdleAgent final : public AgentStatus {
  public:
    bool active() override { return true; }
    void activate() override {}
};

class AppDelegateTest : public ::testing::Test {
  protected:
    AppDelegateTest() { sim.capture.frameRate(30); }

    void enroll() { core.store().enroll({test::referencePrint}, {test::referencePrint}); }
    void setDidGuide(bool value) { sim.preferences.standard()->set("didGuide", value); }
    void lock() {
        sim.state.setScreenLocked(true);
        sim.session.send(SessionEvent::screenLocked);
        dispatcher.runUntilIdle();
    }
    void advance(double seconds) { dispatcher.advance(seconds); }
    std::unique_ptr<AppDelegate>& launch() {
        delegate->applicationDidFinishLaunching();
        dispatcher.runUntilIdle();
        return delegate;
    }
    bool logged(const std::string& line) const {
        const auto lines = log.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    test::TempDir home;
    std::unique_ptr<sim::SimPlatform> platform = sim::makePlatform(dispatcher, log, home.path());
    sim::SimPlatform& sim = *platform;
    AppCore core{sim.platform()};
    FakeHost host;
    GrantedPermissions permissions;
    IdleAgent agent;
    Lines services;
    std::unique_ptr<AppDelegate> delegate =
        std::make_unique<AppDelegate>(core, host, recordingServices());

    AppServices recordingServices() {
        AppServices s{permissions, agent, "Debian"};
        s.installAgent = [this] { services.push_back("install"); };
        s.bootoutAgent = [this] { services.push_back("bootout"); };
        s.openReportWindow = [this] { services.push_back("report"); };
        s.flushLog = [this] { services.push_back("flush"); };
        return s;
    }
};

// --- Presenters ---------------------------------------------------------------------------------

TEST_F(AppDelegateTest, TheSameEnrollmentIsBroughtForwardAnotherModeReplacesIt) {
    delegate->presentEnrollment(Mode::face);
    delegate->presentEnrollment(Mode::face);
    ASSERT_EQ(host.made(), Lines{"Configurar Ojovela"});
    EXPECT_EQ(host.last().fronts, 2);
    FakeHost::Record& face = host.last();

    delegate->presentEnrollment(Mode::glasses);
    dispatcher.runUntilIdle();
    EXPECT_TRUE(face.closed);
    EXPECT_EQ(host.made(), (Lines{"Configurar Ojovela", "Añadir gafas"}));
    ASSERT_NE(delegate->enrollmentModel(), nullptr);
    EXPECT_EQ(delegate->enrollmentModel()->mode(), Mode::glasses);
}

TEST_F(AppDelegateTest, EnrollmentClosesTheTestAndItsCamera) {
    delegate->showTest();
    advance(1);
    ASSERT_TRUE(sim.capture.running());

    delegate->presentEnrollment(Mode::face);
    advance(1);
    EXPECT_FALSE(delegate->isOpen(WindowKind::test));
    EXPECT_TRUE(host.records.front()->closed);
    EXPECT_FALSE(sim.capture.running());
}

TEST_F(AppDelegateTest, ClosingTheTestStopsItsCameraAndReopeningStartsAnew) {
    delegate->showTest();
    delegate->showTest();
    EXPECT_EQ(host.made(), Lines{"Probar Ojovela"});
    advance(1);
    ASSERT_TRUE(sim.capture.running());

    host.last().actions.close();
    advance(1);
    EXPECT_FALSE(delegate->isOpen(WindowKind::test));
    EXPECT_FALSE(sim.capture.running());

    delegate->showTest();
    advance(1);
    EXPECT_EQ(host.made(), (Lines{"Probar Ojovela", "Probar Ojovela"}));
    EXPECT_TRUE(sim.capture.running());
}

TEST_F(AppDelegateTest, ClosingAnEnrollmentStopsItsScan) {
    delegate->presentEnrollment(Mode::face);
    delegate->enrollmentModel()->start();
    advance(1);
    ASSERT_TRUE(sim.capture.running());

    host.last().actions.closed();  // the user closed it
    advance(1);
    EXPECT_FALSE(delegate->isOpen(WindowKind::enrollment));
    EXPECT_EQ(delegate->enrollmentModel(), nullptr);
    EXPECT_FALSE(sim.capture.running());
}

TEST_F(AppDelegateTest, SettingsAreMadeOnceAndKeptAfterClosing) {
    delegate->showSettings();
    host.last().actions.close();
    dispatcher.runUntilIdle();
    delegate->showSettings();
    EXPECT_EQ(host.made(), Lines{"Ojovela"});
    EXPECT_TRUE(delegate->isOpen(WindowKind::settings));
    EXPECT_EQ(host.last().fronts, 2);
}

TEST_F(AppDelegateTest, TheGuideIsReusedWhileOpenAndForgottenWhenClosed) {
    delegate->showGuide();
    delegate->showGuide();
    EXPECT_EQ(host.made(), Lines{"Bienvenida a Ojovela"});
    host.last().actions.close();
    dispatcher.runUntilIdle();
    delegate->showGuide();
    EXPECT_EQ(host.made(), (Lines{"Bienvenida a Ojovela", "Bienvenida a Ojovela"}));
}

TEST_F(AppDelegateTest, WindowActionsOutlivingTheDelegateDoNothing) {
    delegate->showSettings();
    const WindowActions actions = host.last().actions;
    delegate.reset();
    actions.enroll(Mode::face);
    actions.test();
    actions.closed();
    EXPECT_EQ(host.made(), Lines{"Ojovela"});
}

// --- Status menu --------------------------------------------------------------------------------

TEST_F(AppDelegateTest, TheMenuFollowsTheToggleAndQuitGoesThroughTheApplication) {
    enroll();
    delegate->perform(MenuAction::toggleUnlock);
    EXPECT_FALSE(core.prefs().unlockEnabled());
    EXPECT_EQ(delegate->menuItems().front().title, "Ojovela: en pausa");
    delegate->perform(MenuAction::toggleUnlock);
    EXPECT_EQ(delegate->menuItems().front().title, "Ojovela: activado");

    delegate->perform(MenuAction::showReport);
    delegate->perform(MenuAction::quit);
    EXPECT_EQ(services, Lines{"report"});
    EXPECT_EQ(host.events, Lines{"terminate"});
}

// --- Launch -------------------------------------------------------------------------------------

struct FirstRunCase {
    const char* name;
    CameraAuthorization authorization;
    bool answer;    // the user's answer when asked
    bool enrolled;  // a store left by an earlier installation
    Lines opened;   // windows made
    Lines lines;    // "primer arranque" lines logged
    bool scanning;  // the enrollment started at once
};

class FirstRunTest : public AppDelegateTest, public ::testing::WithParamInterface<FirstRunCase> {};

TEST_P(FirstRunTest, OpensWhatTheCameraPermissionAllows) {
    const FirstRunCase& c = GetParam();
    sim.capture.authorization(c.authorization).answerAccessWith(c.answer);
    if (c.enrolled) enroll();
    launch();
    advance(1);

    EXPECT_EQ(host.made(), c.opened);
    Lines firstRun;
    for (const std::string& line : log.lines()) {
        if (line.starts_with("primer arranque")) firstRun.push_back(line);
    }
    EXPECT_EQ(firstRun, c.lines);
    EXPECT_EQ(sim.capture.running(), c.scanning);
    const auto didGuide = sim.preferences.standard()->object("didGuide");
    ASSERT_TRUE(didGuide.has_value());
    EXPECT_EQ(*didGuide, true);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FirstRunTest,
    ::testing::Values(
        FirstRunCase{"CameraAllowed",
                     CameraAuthorization::authorized,
                     true,
                     false,
                     {"Configurar Ojovela"},
                     {"primer arranque: empieza la configuración"},
                     true},
        FirstRunCase{
            "AskedAndGranted",
            CameraAuthorization::notDetermined,
            true,
            false,
            {"Configurar Ojovela"},
            {"primer arranque: empieza la configuración", "primer arranque: cámara permitida"},
            true},
        FirstRunCase{
            "AskedAndDenied",
            CameraAuthorization::notDetermined,
            false,
            false,
            {"Ojovela"},
            {"primer arranque: empieza la configuración", "primer arranque: cámara denegada"},
            false},
        FirstRunCase{
            "AlreadyEnrolled", CameraAuthorization::authorized, true, true, {}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, AReturningUserWithAnEmptyStoreGetsEnrollmentNotYetStarted) {
    setDidGuide(true);
    launch();
    advance(1);
    EXPECT_EQ(host.made(), Lines{"Configurar Ojovela"});
    EXPECT_FALSE(sim.capture.running());
    EXPECT_FALSE(logged("primer arranque: empieza la configuración"));
}

// "didGuide" is read as the platform reads a Boolean: a former version may have written 1 or
// "YES"; only a false reading starts the first run.
struct DidGuideCase {
    const char* name;
    PrefValue stored;
    bool firstRun;
};

class DidGuideTest : public AppDelegateTest, public ::testing::WithParamInterface<DidGuideCase> {};

TEST_P(DidGuideTest, OnlyAFalseReadingStartsTheFirstRun) {
    sim.preferences.standard()->set("didGuide", GetParam().stored);
    launch();
    advance(1);
    EXPECT_EQ(logged("primer arranque: empieza la configuración"), GetParam().firstRun);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, DidGuideTest,
    ::testing::Values(DidGuideCase{"True", true, false}, DidGuideCase{"One", 1, false},
                      DidGuideCase{"Yes", "YES", false}, DidGuideCase{"Zero", 0, true},
                      DidGuideCase{"No", "no", true}, DidGuideCase{"False", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrderAndServicesOnce) {
    setDidGuide(true);
    enroll();
    launch();
    delegate->startServices();
    EXPECT_EQ(services, Lines{"install"});
    EXPECT_EQ(host.events, Lines{"status item"});
    EXPECT_TRUE(host.made().empty());
    ASSERT_NE(core.lockController(), nullptr);

    // One observer per notification, however often the services were asked to start.
    sim.control.send(AppDelegate::simulateNotification);
    dispatcher.runUntilIdle();
    const auto lines = log.lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l == "escaneo iniciado (prueba = true)"; }),
        1)
        << ::testing::PrintToString(lines);
}

TEST_F(AppDelegateTest, ReopeningShowsSettings) {
    setDidGuide(true);
    enroll();
    launch();
    delegate->applicationShouldHandleReopen();
    delegate->applicationShouldHandleReopen();
    EXPECT_EQ(host.made(), Lines{"Ojovela"});
    EXPECT_EQ(host.events, Lines{"status item"});
}

TEST_F(AppDelegateTest, LockingClosesTestAndEnrollmentButNotSettings) {
    setDidGuide(true);
    enroll();
    launch();
    delegate->showSettings();
    delegate->showTest();
    advance(1);
    lock();
    EXPECT_FALSE(delegate->isOpen(WindowKind::test));
    EXPECT_TRUE(delegate->isOpen(WindowKind::settings));

    delegate->presentEnrollment(Mode::face);
    sim.state.setScreenLocked(false);
    sim.session.send(SessionEvent::screenUnlocked);
    dispatcher.runUntilIdle();
    EXPECT_TRUE(delegate->isOpen(WindowKind::enrollment));
    lock();
    EXPECT_FALSE(delegate->isOpen(WindowKind::enrollment));
}

TEST_F(AppDelegateTest, TheGuideNotificationOpensTheGuide) {
    setDidGuide(true);
    enroll();
    launch();
    sim.control.send(AppDelegate::guideNotification);
    dispatcher.runUntilIdle();
    EXPECT_EQ(host.made(), Lines{"Bienvenida a Ojovela"});
}

struct DemoCase {
    const char* name;
    std::optional<std::string> text;
    const char* line;
};

class DemoTest : public AppDelegateTest, public ::testing::WithParamInterface<DemoCase> {};

TEST_P(DemoTest, FalloAtTheStartMeansTheFailureDemo) {
    setDidGuide(true);
    enroll();
    launch();
    sim.control.send(AppDelegate::demoNotification, GetParam().text);
    dispatcher.runUntilIdle();
    EXPECT_TRUE(logged(GetParam().line)) << ::testing::PrintToString(log.lines());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DemoTest,
    ::testing::Values(DemoCase{"Fallo", "fallo", "demostración (no reconocido)"},
                      DemoCase{"FalloAndMore", "fallo…", "demostración (no reconocido)"},
                      DemoCase{"FalloCapitalised", "Fallo", "demostración (reconocido)"},
                      DemoCase{"Other", "ok", "demostración (reconocido)"},
                      DemoCase{"NoText", std::nullopt, "demostración (reconocido)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, TerminationUnloadsTheAgentThenFlushesOnce) {
    setDidGuide(true);
    enroll();
    launch();
    delegate->applicationWillTerminate();
    delegate->applicationWillTerminate();
    EXPECT_EQ(services, (Lines{"install", "bootout", "flush"}));
}

TEST_F(AppDelegateTest, ATranslocatedCopyIsToldToMoveAndTheLaunchGoesOn) {
    AppServices translocated{permissions, agent, "Debian"};
    translocated.translocated = true;
    AppDelegate moved(core, host, translocated);
    setDidGuide(true);
    enroll();
    moved.applicationDidFinishLaunching();
    EXPECT_EQ(host.events,
              (Lines{"alert: Mueve Ojovela a la carpeta Aplicaciones", "status item"}));
    EXPECT_NE(core.lockController(), nullptr);
}

}  // namespace
}  // namespace ojovela
