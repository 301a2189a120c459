// Google Test and the project's headers come before the X11 ones, whose macros (None, Bool,
// Status) clash with names in them.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "StandIns.h"
#include "fixtures/PrivateXServer.h"
#include "fixtures/Waiting.h"
#include "platform/linux/session/x11/X11LockWatch.h"
#include "unlock/lockstate/LockStateCombiner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ojovela::linux_platform {
namespace {

using test::Awaited;
using test::MainLoopThread;
using test::PrivateXServer;

using test::NamedCopy;
using test::ownExecutable;
using test::StandIn;

// This test program is added as the user's own lock screen, named by its file name.
std::string ownProgramName() {
    return std::filesystem::path(ownExecutable()).filename().string();
}

// Another client on the server: a lock screen's windows and grabs, or xscreensaver's word.
class Client {
  public:
    explicit Client(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~Client() {
        if (d_) XCloseDisplay(d_);
    }
    Window map(int width, int height, bool overrideRedirect = true) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = overrideRedirect;
        const Window w =
            XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, width, height, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(d_, w);
        XSync(d_, False);
        return w;
    }
    Window mapCovering() {
        return map(DisplayWidth(d_, DefaultScreen(d_)), DisplayHeight(d_, DefaultScreen(d_)));
    }
    // As xsecurelock does: the server's composite overlay covers the screen, with a window of
    // ours in it, and the keyboard is ours; all at once, as one step for other clients.
    void coverWithTheCompositeOverlay() {
        XGrabServer(d_);
        const Window overlay = XCompositeGetOverlayWindow(d_, DefaultRootWindow(d_));
        const Window inside = XCreateSimpleWindow(d_, overlay, 0, 0, 100, 100, 0, 0, 0);
        XMapWindow(d_, inside);
        XGrabKeyboard(d_, DefaultRootWindow(d_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XUngrabServer(d_);
        XSync(d_, False);
    }
    void unmap(Window w) {
        XUnmapWindow(d_, w);
        XSync(d_, False);
    }
    bool grabKeyboard() {
        const int result = XGrabKeyboard(d_, DefaultRootWindow(d_), False, GrabModeAsync,
                                         GrabModeAsync, CurrentTime);
        XSync(d_, False);
        return result == GrabSuccess;
    }
    void setStatus(const char* state) {
        const Atom status = XInternAtom(d_, "_SCREENSAVER_STATUS", False);
        const long items[3] = {state ? static_cast<long>(XInternAtom(d_, state, False)) : 0, 0, 0};
        XChangeProperty(d_, DefaultRootWindow(d_), status, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(items), 3);
        XSync(d_, False);
    }
    void removeStatus() {
        XDeleteProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, "_SCREENSAVER_STATUS", False));
        XSync(d_, False);
    }

  private:
    Display* d_;
};

class LockWatch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!x_.running()) GTEST_SKIP() << PrivateXServer::missing();
    }
    void TearDown() override {
        main_.sync([&] {
            windowWatch_.disconnect();
            saverWatch_.disconnect();
        });
        watch_.reset();
    }

    // `ownPid`: the process whose windows do not count; another by default, so that the
    // test's own windows stand for a lock screen's: this program is added as the user's lock
    // screen. Programs in `trusted` count as installed by the system.
    void start(long ownPid = 1, std::vector<std::string> trusted = {}) {
        X11LockWatch::Options options;
        trusted.push_back(std::filesystem::path(ownExecutable()).parent_path().string());
        options.identifier = test::identifierTrusting(trusted, {ownExecutable()});
        options.display = x_.display();
        options.grabChecks = {std::chrono::milliseconds(0), std::chrono::milliseconds(20)};
        options.ownPid = ownPid;
        options.judged = [this] { judged_.set(true); };
        watch_ = X11LockWatch::open(main_.queue(), options);
        ASSERT_NE(watch_, nullptr);
        main_.sync([&] {
            windowWatch_ = watch_->coveringWindow()->observe(
                [&] { window_.set(watch_->coveringWindow()->reading()); });
            saverWatch_ = watch_->xscreensaver()->observe(
                [&] { saver_.set(watch_->xscreensaver()->reading()); });
        });
    }

    PrivateXServer x_;
    MainLoopThread main_;
    std::shared_ptr<X11LockWatch> watch_;
    Connection windowWatch_;
    Connection saverWatch_;
    Awaited<bool> judged_;
    Awaited<LockReading> window_;
    Awaited<LockReading> saver_;
};

TEST_F(LockWatch, ACoveringWindowAndAHeldKeyboardAreALockScreen) {
    start();
    EXPECT_TRUE(watch_->knowsProcesses());
    EXPECT_EQ(watch_->coveringWindow()->reading().answer, LockAnswer::unlocked);

    Client locker(x_.display());
    ASSERT_TRUE(locker.grabKeyboard());
    const Window w = locker.mapCovering();
    ASSERT_TRUE(window_.waitFor(1));
    EXPECT_EQ(window_.values().back(),
              (LockReading{LockAnswer::locked, {ownProgramName(), "ventana X11", true}}));

    locker.unmap(w);
    ASSERT_TRUE(window_.waitFor(2));
    EXPECT_EQ(window_.values().back().answer, LockAnswer::unlocked);
}

TEST_F(LockWatch, TheServersOverlayIsNamedByTheWindowsInIt) {
    start();
    Client locker(x_.display());
    locker.coverWithTheCompositeOverlay();
    ASSERT_TRUE(window_.waitFor(1));
    EXPECT_EQ(window_.values().back(),
              (LockReading{LockAnswer::locked, {ownProgramName(), "ventana X11", true}}));
}

// What is not a lock screen: each case is judged, and the answer stays "unlocked".
TEST_F(LockWatch, NotEveryWindowIsALockScreen) {
    struct Case {
        const char* what;
        bool covering;
        bool grab;
        bool ours;
    };
    const Case cases[] = {
        {"covering, keyboard free", true, false, false},
        {"small, keyboard held", false, true, false},
        {"our own covering panel, keyboard held", true, true, true},
    };
    std::size_t judged = 0;
    for (const Case& c : cases) {
        start(c.ours ? static_cast<long>(::getpid()) : 1);
        {
            Client other(x_.display());
            if (c.grab) {
                ASSERT_TRUE(other.grabKeyboard()) << c.what;
            }
            if (c.covering) {
                other.mapCovering();
            } else {
                other.map(200, 100);
            }
            ASSERT_TRUE(judged_.waitFor(++judged)) << c.what;
            EXPECT_EQ(watch_->coveringWindow()->reading().answer, LockAnswer::unlocked) << c.what;
        }
        main_.sync([&] { windowWatch_.disconnect(); });
        watch_.reset();
    }
    EXPECT_TRUE(window_.values().empty());
}

// A program that covers the screen and holds the keyboard but is no known lock screen (a
// remote desktop's viewer, a game) is reported for what it is, and proves nothing.
TEST_F(LockWatch, ACoveringProgramThatIsNoLockScreenIsUnproven) {
    start();
    StandIn viewer(x_.display(), {"--cover", "--grab"});
    ASSERT_TRUE(viewer.ready());
    ASSERT_TRUE(window_.waitFor(1));
    const LockReading reading = window_.values().back();
    EXPECT_EQ(reading.answer, LockAnswer::locked);
    EXPECT_FALSE(reading.info.proven);
    EXPECT_EQ(reading.info.name, std::filesystem::path(test::standInProgram).filename().string());
}

// Any client may write the property: it counts only while the window that carries
// _SCREENSAVER_VERSION belongs to an xscreensaver process.
TEST_F(LockWatch, XscreensaverSaysWhenItLocksAndWhenItOnlyBlanks) {
    NamedCopy program("xscreensaver");
    start(1, {program.folder()});
    EXPECT_EQ(watch_->xscreensaver()->reading().answer, LockAnswer::unknown);
    StandIn running(x_.display(), {"--saver-version"}, program.path());
    ASSERT_TRUE(running.ready());
    const LockScreenInfo xscreensaver{"xscreensaver", "xscreensaver", true};
    Client daemon(x_.display());

    struct Step {
        const char* state;  // nullptr: the property goes away
        LockReading expected;
    };
    const Step steps[] = {
        {"BLANK", {LockAnswer::unlocked, xscreensaver}},
        {"LOCK", {LockAnswer::locked, xscreensaver}},
        {"0", {LockAnswer::unlocked, xscreensaver}},
        {"LOCK", {LockAnswer::locked, xscreensaver}},
        {nullptr, {}},
    };
    std::size_t seen = 0;
    for (const Step& step : steps) {
        if (!step.state) {
            daemon.removeStatus();
        } else if (std::string_view(step.state) == "0") {
            daemon.setStatus(nullptr);
        } else {
            daemon.setStatus(step.state);
        }
        ASSERT_TRUE(saver_.waitFor(++seen)) << (step.state ? step.state : "removed");
        EXPECT_EQ(saver_.values().back(), step.expected) << (step.state ? step.state : "removed");
    }
}

TEST_F(LockWatch, AForgedXscreensaverPropertyIsUnproven) {
    struct Case {
        const char* what;
        const char* versionWindowOf;  // nullptr: no such window
    };
    const Case cases[] = {
        {"no xscreensaver running", nullptr},
        {"the version window of another program", "xscreensaver-no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NamedCopy program(c.versionWindowOf ? c.versionWindowOf : "otro");
        start(1, {program.folder()});
        std::unique_ptr<StandIn> running;
        if (c.versionWindowOf) {
            running = std::make_unique<StandIn>(
                x_.display(), std::vector<std::string>{"--saver-version"}, program.path());
            ASSERT_TRUE(running->ready());
        }
        Client forger(x_.display());
        forger.setStatus("LOCK");
        ASSERT_TRUE(test::eventually(
            [&] { return watch_->xscreensaver()->reading().answer == LockAnswer::locked; }));
        EXPECT_FALSE(watch_->xscreensaver()->reading().info.proven);
        forger.removeStatus();
        main_.sync([&] {
            saverWatch_.disconnect();
            windowWatch_.disconnect();
        });
        watch_.reset();
    }
}

// xscreensaver blanks the screen with a covering window of its drawing helper and holds the
// keyboard; its property says it only blanked, and that is what counts.
TEST_F(LockWatch, XscreensaversHelperWindowsAreXscreensaver) {
    NamedCopy daemonProgram("xscreensaver");
    NamedCopy helperProgram("xscreensaver-gfx");
    start(1, {daemonProgram.folder(), helperProgram.folder()});
    StandIn daemonWindow(x_.display(), {"--saver-version"}, daemonProgram.path());
    ASSERT_TRUE(daemonWindow.ready());
    Client daemon(x_.display());
    daemon.setStatus("BLANK");
    ASSERT_TRUE(saver_.waitFor(1));
    StandIn helper(x_.display(), {"--cover", "--grab"}, helperProgram.path());
    ASSERT_TRUE(helper.ready());
    ASSERT_TRUE(window_.waitFor(1));

    const LockReading window = window_.values().back();
    EXPECT_EQ(window, (LockReading{LockAnswer::locked, {"xscreensaver", "ventana X11", true}}));
    const CombinedLock combined = combineLockReadings(
        {{LockStateSource::Standing::witness, watch_->xscreensaver()->reading()},
         {LockStateSource::Standing::witness, window}});
    EXPECT_EQ(combined.answer, LockAnswer::unlocked);
}

}  // namespace
}  // namespace ojovela::linux_platform
