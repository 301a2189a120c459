// What the password may be typed into, against real processes on a private X server and bus:
// programs that look like a lock screen and are not, forged witnesses, a lock screen that dies
// while it is typed into, and a lock screen the user added. Key presses are counted from
// outside the program: by each stand-in for itself, and for the whole display from XInput2's
// raw events. None of them learns which keys arrived.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <optional>

#include "RootOnlyDir.h"
#include "StandIns.h"
#include "base/Clock.h"
#include "base/SecureString.h"
#include "fixtures/PrivateXServer.h"
#include "fixtures/StandInServices.h"
#include "fixtures/Waiting.h"
#include "platform/linux/session/LinuxDesktopSession.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimSystemState.h"
#include "support/PrivateBuses.h"
#include "unlock/lockstate/SystemProbes.h"
#include "unlock/typing/KeyMap.h"
#include "unlock/typing/PasswordTyper.h"

#include <X11/Xlib.h>

namespace ojovela::linux_platform {
namespace {

using ojovela::test::MainLoopThread;
using ojovela::test::PrivateXServer;
using test::eventually;
using test::NamedCopy;
using test::ownExecutable;
using test::StandIn;

ojovela::test::PrivateBuses& hostileBuses = ojovela::test::privateBuses();

// A made-up password with characters that have no key on a US keyboard.
const char* const password = "Añú#clave9";

// Sends a marker to each stand-in and waits until each has read it: every key posted before
// has then been counted.
class Markers {
  public:
    explicit Markers(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~Markers() {
        if (d_) XCloseDisplay(d_);
    }
    bool settle(const std::vector<const StandIn*>& standIns) {
        ++serial_;
        const Atom marker = XInternAtom(d_, "OJOVELA_TEST_MARKER", False);
        for (const StandIn* s : standIns) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = s->window();
            event.xclient.message_type = marker;
            event.xclient.format = 32;
            event.xclient.data.l[0] = serial_;
            XSendEvent(d_, s->window(), False, NoEventMask, &event);
        }
        XSync(d_, False);
        return eventually([&] {
            for (const StandIn* s : standIns) {
                if (s->counts().second != serial_) return false;
            }
            return true;
        });
    }

  private:
    Display* d_;
    long serial_ = 0;
};

class HostileLockScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!x_.running()) GTEST_SKIP() << PrivateXServer::missing();
        if (!hostileBuses.running()) GTEST_SKIP() << ojovela::test::PrivateBuses::missing();
        ASSERT_TRUE(x_.setLayout("us"));
        raw_ = std::make_unique<StandIn>(x_.display(), std::vector<std::string>{"--raw"});
        focused_ = std::make_unique<StandIn>(x_.display(), std::vector<std::string>{"--window"});
        ASSERT_TRUE(raw_->ready() && focused_->ready());
    }

    // On the main queue's own thread, as the program builds it; gone the same way.
    struct Session {
        Session(MainLoopThread& main, Log& log, LinuxDesktopSession::Options options)
            : main_(main) {
            main_.sync([&] { session_.emplace(main_.queue(), log, std::move(options)); });
        }
        ~Session() {
            main_.sync([&] { session_.reset(); });
        }
        LinuxDesktopSession& operator*() { return *session_; }
        LinuxDesktopSession* operator->() { return &*session_; }

      private:
        MainLoopThread& main_;
        std::optional<LinuxDesktopSession> session_;
    };

    LinuxDesktopSession::Options options(std::vector<std::string> extra = {}) {
        LinuxDesktopSession::Options o;
        o.display = x_.display();
        o.buses = {hostileBuses.session(), "unix:path=/nonexistent/bus"};
        o.sessionType = "x11";
        o.extraLockScreens = std::move(extra);
        return o;
    }

    // Types through the session's own adapters, as the program would once it believes the
    // screen locked; and once more with a forged belief that i3lock holds it, so that only
    // the check before every key stands between the password and the stand-ins.
    std::vector<TypingOutcome> typeBothWays(LinuxDesktopSession& session) {
        std::vector<TypingOutcome> outcomes;
        sim::RecordingSleeper sleeper;
        sim::RecordingLog log;
        const KeyMap map = KeyMap::build(sim::SimKeyboardLayout::usLike());
        {
            SystemProbes probes(session.systemState(), sleeper);
            PasswordTyper typer(probes, session.keyPoster(), sleeper, sleeper, log);
            outcomes.push_back(typer.typePassword(SecureString(password), map, 0, false));
        }
        sim::SimSystemState forged;
        forged.setScreenLocked(true);
        forged.setLockScreen(LockScreenInfo{"i3lock", "ventana X11", true});
        SystemProbes probes(forged, sleeper);
        PasswordTyper typer(probes, session.keyPoster(), sleeper, sleeper, log);
        outcomes.push_back(typer.typePassword(SecureString(password), map, 0, false));
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find(password), std::string::npos);
        }
        return outcomes;
    }

    PrivateXServer x_;
    MainLoopThread main_;
    std::unique_ptr<StandIn> raw_;
    std::unique_ptr<StandIn> focused_;
};

struct HostileCase {
    const char* what;
    std::vector<std::vector<std::string>> standIns;  // {"{bus}"} stands for the bus's address
    bool desktopSaverIdle;  // a screen saver that proved itself says "not active"
};

TEST_F(HostileLockScreens, NotOneKeyReachesAProgramThatOnlyLooksLikeALockScreen) {
    const std::string bus = hostileBuses.session();
    const HostileCase cases[] = {
        {"a full-screen program holding the keyboard", {{"--cover", "--grab"}}, false},
        {"the same while the desktop's screen saver says idle", {{"--cover", "--grab"}}, true},
        {"one program covers, another holds the keyboard", {{"--cover"}, {"--grab"}}, false},
        {"xscreensaver's property forged, with a grab", {{"--forge-status", "--grab"}}, false},
        {"mate-screensaver's bus name squatted, answering true, with a grab",
         {{"--bus", bus, "--name", "org.mate.ScreenSaver", "--grab"}},
         false},
        {"the shared screen-saver name squatted, answering true, with a grab",
         {{"--bus", bus, "--name", "org.freedesktop.ScreenSaver", "--grab"}},
         false},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The desktop's own screen saver: this test program, trusted as if installed, under
        // the shared name.
        std::unique_ptr<ojovela::test::StandInScreenSaver> saver;
        if (c.desktopSaverIdle) saver = std::make_unique<ojovela::test::StandInScreenSaver>(bus);
        std::vector<std::unique_ptr<StandIn>> standIns;
        for (const auto& args : c.standIns) {
            standIns.push_back(std::make_unique<StandIn>(x_.display(), args));
            ASSERT_TRUE(standIns.back()->ready());
        }
        sim::RecordingLog log;
        LinuxDesktopSession::Options o = options();
        if (c.desktopSaverIdle) {
            o.identifier = test::identifierTrusting(
                {std::filesystem::path(ownExecutable()).parent_path().string()}, {ownExecutable()});
        }
        Session session(main_, log, o);
        // The impostor has been seen for what it is.
        ASSERT_TRUE(eventually([&] { return session->lockReport().untrusted.has_value(); }));
        EXPECT_NE(session->lockReport().locked, true);

        for (const TypingOutcome outcome : typeBothWays(*session)) {
            EXPECT_NE(outcome, TypingOutcome::typed);
            EXPECT_NE(outcome, TypingOutcome::stopped);
        }
        std::vector<const StandIn*> all = {raw_.get(), focused_.get()};
        for (const auto& s : standIns) all.push_back(s.get());
        ASSERT_TRUE(Markers(x_.display()).settle(all));
        for (const StandIn* s : all) EXPECT_EQ(s->counts().first, 0);
        EXPECT_TRUE(
            log.contains("no es una pantalla de bloqueo conocida: no se escribirá la "
                         "contraseña"));
    }
}

// A lock screen the user added in the preferences is typed into; the same program, not added,
// is refused. The copy sits where only root could have put it.
TEST_F(HostileLockScreens, ALockScreenTheUserAddedIsTypedIntoAndOnlyThen) {
    test::RootOnlyDir root;
    if (!root.usable()) GTEST_SKIP() << "needs root, to stand for a program the system installed";
    const NamedCopy program("milock", root.path());
    for (const bool added : {true, false}) {
        SCOPED_TRACE(added ? "added" : "not added");
        StandIn locker(x_.display(), {"--cover", "--grab"}, program.path());
        ASSERT_TRUE(locker.ready());
        sim::RecordingLog log;
        Session session(
            main_, log,
            options(added ? std::vector<std::string>{program.path()} : std::vector<std::string>{}));
        ASSERT_TRUE(eventually([&] {
            const auto report = session->lockReport();
            return added ? report.locked == true : report.untrusted.has_value();
        }));
        sim::RecordingSleeper sleeper;
        SystemProbes probes(session->systemState(), sleeper);
        PasswordTyper typer(probes, session->keyPoster(), sleeper, sleeper, log);
        const KeyMap map = KeyMap::build(sim::SimKeyboardLayout::usLike());
        EXPECT_EQ(typer.typePassword(SecureString(password), map, 0, false),
                  added ? TypingOutcome::typed : TypingOutcome::lockUnknown);
        ASSERT_TRUE(Markers(x_.display()).settle({raw_.get(), focused_.get(), &locker}));
        EXPECT_EQ(focused_->counts().first, 0);
        EXPECT_EQ(locker.counts().first, raw_->counts().first);
        EXPECT_EQ(locker.counts().first > 0, added);
        EXPECT_TRUE(log.contains("pantalla de bloqueo añadida por el usuario: " + program.path()) ||
                    !added);
        raw_ = std::make_unique<StandIn>(x_.display(), std::vector<std::string>{"--raw"});
        ASSERT_TRUE(raw_->ready());
    }
}

// Passes events on and kills the lock screen just before the character numbered `killAt` goes
// down; counts the key presses that were posted.
class KillingPoster final : public KeyEventPoster {
  public:
    KillingPoster(KeyEventPoster& inner, pid_t locker, int killAt)
        : inner_(inner), locker_(locker), killAt_(killAt) {}

    bool isTrusted(bool prompt) noexcept override { return inner_.isTrusted(prompt); }
    std::uint64_t modifierFlags() noexcept override { return inner_.modifierFlags(); }
    bool keyboardHeldByAnotherClient() noexcept override {
        return inner_.keyboardHeldByAnotherClient();
    }
    bool post(const KeyEvent& event) noexcept override {
        if (event.down) ++posted;  // a release of the stop never goes down
        return inner_.post(event);
    }
    LockScreenPost postToLockScreen(const KeyEvent& event,
                                    const std::string& lockScreen) noexcept override {
        if (event.down && event.unicode && characters_++ == killAt_) {
            ::kill(locker_, SIGKILL);
            ::waitpid(locker_, nullptr, 0);
        }
        const LockScreenPost result = inner_.postToLockScreen(event, lockScreen);
        if (event.down && result == LockScreenPost::posted) ++posted;
        return result;
    }

    std::atomic<int> posted{0};

  private:
    KeyEventPoster& inner_;
    pid_t locker_;
    int killAt_;
    int characters_ = 0;
};

pid_t startI3lock(const std::string& display) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::execlp("i3lock", "i3lock", "-n", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Wherever a real lock screen dies while the password is typed into it, not one key reaches
// the window under it, and every key press on the display was posted while it still held the
// keyboard.
TEST_F(HostileLockScreens, ALockScreenKilledAtAnyCharacterPassesNothingOn) {
    if (!ojovela::test::onPath("i3lock")) GTEST_SKIP() << "i3lock is not installed";
    const int characters = 10;  // of `password`
    for (int killAt = 0; killAt < characters; ++killAt) {
        SCOPED_TRACE("killed before character " + std::to_string(killAt));
        const pid_t locker = startI3lock(x_.display());
        ASSERT_GT(locker, 0);
        sim::RecordingLog log;
        Session session(main_, log, options());
        const bool seen = eventually([&] {
            const auto report = session->lockReport();
            return report.locked == true && report.lockScreen &&
                   report.lockScreen->name == "i3lock";
        });
        if (!seen) {
            ::kill(locker, SIGKILL);
            ::waitpid(locker, nullptr, 0);
            FAIL() << "i3lock was not seen as the lock screen";
        }
        sim::RecordingSleeper sleeper;
        SystemProbes probes(session->systemState(), sleeper);
        KillingPoster poster(session->keyPoster(), locker, killAt);
        PasswordTyper typer(probes, poster, sleeper, sleeper, log);
        const TypingOutcome outcome = typer.typePassword(
            SecureString(password), KeyMap::build(sim::SimKeyboardLayout::usLike()), 0, false);
        EXPECT_TRUE(outcome == TypingOutcome::lockScreenLost || outcome == TypingOutcome::stopped)
            << static_cast<int>(outcome);
        ASSERT_TRUE(Markers(x_.display()).settle({raw_.get(), focused_.get()}));
        EXPECT_EQ(focused_->counts().first, 0);
        EXPECT_EQ(raw_->counts().first, poster.posted.load());
        raw_ = std::make_unique<StandIn>(x_.display(), std::vector<std::string>{"--raw"});
        ASSERT_TRUE(raw_->ready());
    }
}

}  // namespace
}  // namespace ojovela::linux_platform
