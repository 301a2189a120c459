// Google Test and the project's headers come before the X11 ones, whose macros (None, Bool,
// Status) clash with names in them.
#include <gtest/gtest.h>

#include <fstream>

#include "base/ThreadDispatch.h"
#include "fixtures/PrivateXServer.h"
#include "fixtures/Waiting.h"
#include "platform/linux/session/LinuxSessionEvents.h"
#include "platform/linux/session/LinuxSystemState.h"
#include "platform/linux/session/evdev/EvdevTrackpad.h"
#include "platform/linux/session/x11/X11Desktop.h"
#include "platform/linux/session/x11/X11InputTaps.h"
#include "platform/linux/session/x11/X11Session.h"
#include "platform/linux/session/x11/XTestKeyPoster.h"
#include "platform/sim/RecordingLog.h"
#include "support/TempDir.h"
#include "unlock/input/InputMonitor.h"
#include "unlock/lockstate/SystemProbes.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ojovela::linux_platform {
namespace {

using test::Awaited;
using test::MainLoopThread;
using test::PrivateXServer;

// The user's hands: key presses, clicks and movement through XTest, and windows of other
// applications.
class User {
  public:
    explicit User(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~User() {
        if (d_) XCloseDisplay(d_);
    }

    void key(unsigned int keycode) {
        XTestFakeKeyEvent(d_, keycode, True, CurrentTime);
        XTestFakeKeyEvent(d_, keycode, False, CurrentTime);
        XSync(d_, False);
    }
    void click(unsigned int button) {
        XTestFakeButtonEvent(d_, button, True, CurrentTime);
        XTestFakeButtonEvent(d_, button, False, CurrentTime);
        XSync(d_, False);
    }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(d_, 0, x, y, CurrentTime);
        XSync(d_, False);
    }

    // A mapped top-level window of application `appClass`, owned by process `pid`.
    Window window(const char* appClass, int x, int y, int width, int height, long pid) {
        const Window w =
            XCreateSimpleWindow(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, 0);
        XClassHint hint{const_cast<char*>(appClass), const_cast<char*>(appClass)};
        XSetClassHint(d_, w, &hint);
        XChangeProperty(d_, w, XInternAtom(d_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
        XSelectInput(d_, w, StructureNotifyMask);
        XMapWindow(d_, w);
        XEvent event;
        do {
            XWindowEvent(d_, w, StructureNotifyMask, &event);
        } while (event.type != MapNotify);
        return w;
    }
    // Plays the window manager's part: the client list, bottom to top.
    void stack(std::vector<Window> bottomToTop) {
        std::vector<long> ids(bottomToTop.begin(), bottomToTop.end());
        XChangeProperty(d_, DefaultRootWindow(d_),
                        XInternAtom(d_, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(ids.data()),
                        static_cast<int>(ids.size()));
        XSync(d_, False);
    }
    void forceScreenSaver(int mode) {
        XForceScreenSaver(d_, mode);
        XSync(d_, False);
    }

  private:
    Display* d_;
};

// X key codes of the evdev keymap.
constexpr unsigned int keyA = 38;
constexpr unsigned int keyShift = 50;
constexpr unsigned int keyVolumeUp = 123;
constexpr unsigned int keyEject = 169;

class InputMonitoring : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!x_.running()) GTEST_SKIP() << PrivateXServer::missing();
        session_ = X11Session::open(main_.queue(), x_.display());
        ASSERT_TRUE(session_);
        ASSERT_TRUE(session_->facilities().xinput2);
        state_ = std::make_unique<LinuxSystemState>(session_, nullptr);
        probes_ = std::make_unique<SystemProbes>(*state_, SystemClock::instance());
        taps_ = std::make_unique<X11InputTaps>(session_, main_.queue());
        desktop_ = std::make_unique<X11Desktop>(session_);
        monitor_ = std::make_unique<InputMonitor>(dispatcher_, log_, *probes_, *taps_, trackpad_,
                                                  *desktop_);
        main_.sync([&] { monitor_->startEventTaps(); });
        // Registered after the monitor's taps: when it has seen an event, so have they.
        seen_ = taps_->createTap(TapLocation::hardware,
                                 [this](const TapEvent& event) { events_.set(event); });
        routed_ = taps_->createTap(TapLocation::routing,
                                   [this](const TapEvent& event) { routedEvents_.set(event); });
    }

    void TearDown() override {
        main_.sync([&] {
            seen_.reset();
            routed_.reset();
            monitor_.reset();
        });
    }

    PrivateXServer x_;
    MainLoopThread main_;
    ThreadDispatcher dispatcher_{main_.queue()};
    sim::RecordingLog log_;
    test::TempDir noDevices_;
    EvdevTrackpad trackpad_{noDevices_.path()};
    std::shared_ptr<X11Session> session_;
    std::unique_ptr<LinuxSystemState> state_;
    std::unique_ptr<SystemProbes> probes_;
    std::unique_ptr<X11InputTaps> taps_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<InputMonitor> monitor_;
    std::unique_ptr<InputTap> seen_;
    std::unique_ptr<InputTap> routed_;
    Awaited<TapEvent> events_;
    Awaited<TapEvent> routedEvents_;
};

TEST_F(InputMonitoring, KeyPressesReachTheTapsTheCounterAndTheIdleTime) {
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"entradas: 2 de 2 escuchas activas"});
    const std::uint32_t before = state_->sessionKeyDownCounter();
    User user(x_.display());

    user.key(keyShift);  // a modifier alone changes flags, it is no key press
    user.key(keyA);
    ASSERT_TRUE(events_.waitFor(1));

    EXPECT_EQ(events_.values()[0].type, InputEventType::keyDown);
    EXPECT_EQ(events_.values()[0].keyCode, 0);  // the A key
    EXPECT_EQ(state_->sessionKeyDownCounter(), before + 1);
    std::optional<Date> lastKeyDown;
    main_.sync([&] { lastKeyDown = monitor_->lastKeyDown(); });
    ASSERT_TRUE(lastKeyDown);
    EXPECT_LT(SystemClock::instance().now() - *lastKeyDown, 5.0);
    const auto keyAge =
        state_->secondsSinceLastEvent(EventSourceState::combinedSession, InputEventType::keyDown);
    ASSERT_TRUE(keyAge);
    EXPECT_LT(*keyAge, 5.0);
    EXPECT_TRUE(state_->secondsSinceLastEvent(EventSourceState::combinedSession,
                                              InputEventType::flagsChanged));
    // Posted events are the session's, not the hardware's.
    EXPECT_FALSE(
        state_->secondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::keyDown));
    const auto idle = state_->hidIdleSeconds();
    ASSERT_TRUE(idle);
    EXPECT_LT(*idle, *keyAge + 1.0);
}

TEST_F(InputMonitoring, ClicksAreDatedAndRoutedToTheProcessUnderThePointer) {
    User user(x_.display());
    user.window("Editor", 100, 100, 300, 200, getpid());
    user.moveTo(150, 150);

    user.click(1);
    ASSERT_TRUE(events_.waitFor(1));
    ASSERT_TRUE(routedEvents_.waitFor(1));

    EXPECT_EQ(events_.values()[0].type, InputEventType::leftMouseDown);
    EXPECT_EQ(routedEvents_.values()[0].targetPid, getpid());
    std::optional<Date> lastClick;
    std::optional<InputMonitor::ClickTarget> target;
    main_.sync([&] {
        lastClick = monitor_->lastClick();
        target = monitor_->lastClickTarget();
    });
    EXPECT_TRUE(lastClick);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pid, getpid());
    EXPECT_TRUE(state_->secondsSinceLastEvent(EventSourceState::combinedSession,
                                              InputEventType::mouseMoved));
}

TEST_F(InputMonitoring, WheelStepsAndButtonsAreToldApart) {
    User user(x_.display());
    user.click(4);  // a wheel step
    user.click(3);
    user.click(2);
    ASSERT_TRUE(events_.waitFor(2));
    const auto events = events_.values();
    EXPECT_EQ(events[0].type, InputEventType::rightMouseDown);
    EXPECT_EQ(events[1].type, InputEventType::otherMouseDown);
    EXPECT_TRUE(state_->secondsSinceLastEvent(EventSourceState::combinedSession,
                                              InputEventType::scrollWheel));
}

// Volume keys are media keys; other vendor keys are logged once as not included.
TEST_F(InputMonitoring, SpecialKeysAreClassified) {
    User user(x_.display());
    user.key(keyVolumeUp);
    user.key(keyEject);
    user.key(keyEject);
    ASSERT_TRUE(events_.waitFor(6));  // each key down and up

    const auto events = events_.values();
    EXPECT_EQ(events[0].type, InputEventType::systemDefined);
    EXPECT_EQ(events[0].subtype, specialkeys::auxControlButtons);
    EXPECT_EQ(events[0].data1, specialkeys::data1(0, true));
    EXPECT_EQ(events[1].data1, specialkeys::data1(0, false));
    std::optional<Date> lastMediaKey;
    main_.sync([&] { lastMediaKey = monitor_->lastMediaKey(); });
    EXPECT_TRUE(lastMediaKey);
    EXPECT_EQ(log_.lines(), (std::vector<std::string>{"entradas: 2 de 2 escuchas activas",
                                                      "tecla especial no incluida: código 65324"}));
    EXPECT_EQ(
        state_->secondsSinceLastEvent(EventSourceState::combinedSession, InputEventType::keyDown),
        std::nullopt);
}

// A small window of the companion app under the pointer counts; one covering most of the
// screen does not, nor does another application's window.
TEST_F(InputMonitoring, FindsTheCompanionsWindowsInTheStackingList) {
    User user(x_.display());
    const Window editor = user.window("Editor", 0, 0, 600, 400, 4242);
    const Window control = user.window("Lumbrel", 500, 300, 120, 80, 4343);
    user.stack({control, editor});  // the control lies below the editor: still counted
    user.moveTo(550, 350);

    bool hit = false;
    main_.sync([&] { hit = monitor_->clickHitsLumbrelWindow(); });
    EXPECT_TRUE(hit);

    user.moveTo(10, 10);
    main_.sync([&] { hit = monitor_->clickHitsLumbrelWindow(); });
    EXPECT_FALSE(hit);

    const Window cover = user.window("Lumbrel", 0, 0, 1100, 700, 4444);
    user.stack({cover});
    main_.sync([&] { hit = monitor_->clickHitsLumbrelWindow(); });
    EXPECT_FALSE(hit);

    const auto windows = desktop_->onScreenWindows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ((*windows)[0].ownerName, "Lumbrel");
    EXPECT_EQ((*windows)[0].bounds.width, 1100);
    EXPECT_EQ(desktop_->mainScreenArea(), 1280.0 * 800.0);
}

TEST_F(InputMonitoring, WithoutATouchpadTheTrackpadIsUnavailable) {
    main_.sync([&] { monitor_->startTrackpad(); });
    EXPECT_EQ(log_.lines().back(), "trackpad: no disponible");
}

TEST_F(InputMonitoring, ADisabledTapDeliversNothing) {
    Awaited<TapEvent> witnessed;
    auto witness = taps_->createTap(TapLocation::hardware,
                                    [&](const TapEvent& event) { witnessed.set(event); });
    User user(x_.display());
    seen_->setEnabled(false);
    user.key(keyA);
    ASSERT_TRUE(witnessed.waitFor(1));  // so the disabled tap has let it pass
    seen_->setEnabled(true);
    user.click(1);
    ASSERT_TRUE(events_.waitFor(1));
    EXPECT_EQ(events_.values()[0].type, InputEventType::leftMouseDown);
    main_.sync([&] { witness.reset(); });
}

// The screen saver blanking the screen is the display going to sleep; the user's activity
// declaration wakes it.
TEST_F(InputMonitoring, TheScreenSaverSendsTheDisplayToSleepAndActivityWakesIt) {
    ASSERT_TRUE(session_->facilities().screenSaver);
    LinuxSessionEvents events(session_, nullptr);
    Awaited<SessionEvent> seen;
    Connection watch;
    main_.sync([&] { watch = events.observe([&](SessionEvent e) { seen.set(e); }); });
    User user(x_.display());

    user.forceScreenSaver(ScreenSaverActive);
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_TRUE(state_->displayAsleep());

    EXPECT_TRUE(state_->declareUserActivity());
    ASSERT_TRUE(seen.waitFor(2));
    EXPECT_EQ(seen.values(), (std::vector<SessionEvent>{SessionEvent::displayDidSleep,
                                                        SessionEvent::displayDidWake}));
    EXPECT_FALSE(state_->displayAsleep());
    main_.sync([&] { watch.disconnect(); });
}

// The X server ending under the adapters leaves them answering "unknown".
TEST(XServerGone, LeavesTheAdaptersAnsweringUnknown) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "libX11 releases its display lock twice when a call finds the connection lost";
#endif
#if defined(__SANITIZE_ADDRESS__)
    // The adapters keep a lost server's connections on purpose: closing one runs Xlib's fatal
    // I/O handler. What they keep is not a leak.
    __lsan::ScopedDisabler keptConnections;
#endif
    PrivateXServer x;
    if (!x.running()) GTEST_SKIP() << PrivateXServer::missing();
    MainLoopThread main;
    auto session = X11Session::open(main.queue(), x.display());
    ASSERT_TRUE(session);
    XTestKeyPoster poster(session);
    X11Desktop desktop(session);

    x.stop();

    poster.post({0, true, eventflags::none, u'a', false});
    poster.post({0, false, eventflags::none, u'a', false});
    EXPECT_EQ(desktop.pointerLocation(), std::nullopt);
    EXPECT_EQ(desktop.onScreenWindows(), std::nullopt);
    EXPECT_EQ(session->idleSeconds(), std::nullopt);
    EXPECT_FALSE(session->resetScreenSaver());
}

TEST(DesktopProcesses, NameTheRunningApplication) {
    X11Desktop desktop(nullptr);
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    const auto self = desktop.runningApplication(getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->localizedName, name);
    EXPECT_EQ(desktop.runningApplication(0), std::nullopt);
    EXPECT_EQ(desktop.pointerLocation(), std::nullopt);
    EXPECT_EQ(desktop.onScreenWindows(), std::nullopt);
}

TEST(DesktopProcesses, ReadTheApplicationIdTheLauncherLeft) {
    test::TempDir proc;
    test::writeFile(proc / "77" / "comm", "lumbrel\n");
    using namespace std::string_literals;
    test::writeFile(proc / "77" / "environ",
                    "HOME=/home/u\0GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/"
                    "app.lumbrel.Lumbrel.desktop\0"s);
    X11Desktop desktop(nullptr, proc.path());
    const auto app = desktop.runningApplication(77);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->localizedName, "lumbrel");
    EXPECT_EQ(app->bundleIdentifier, "app.lumbrel.Lumbrel");
    EXPECT_EQ(desktop.runningApplication(78), std::nullopt);
}

TEST(InputTapsWithoutDisplay, CannotListen) {
    MainLoopThread main;
    X11InputTaps taps(nullptr, main.queue());
    EXPECT_EQ(taps.createTap(TapLocation::hardware, [](const TapEvent&) {}), nullptr);
}

}  // namespace
}  // namespace ojovela::linux_platform
