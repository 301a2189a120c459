// Google Test and the project's headers come before the X11 ones, whose macros (None, Bool,
// Status) clash with names in them.
#include <gtest/gtest.h>

#include "fixtures/StandInServices.h"
#include "fixtures/Waiting.h"
#include "platform/linux/session/LinuxDesktopSession.h"
#include "platform/linux/session/LinuxSessionEvents.h"
#include "platform/linux/session/LinuxSystemState.h"
#include "platform/linux/session/dbus/DBusSession.h"
#include "platform/sim/RecordingLog.h"
#include "support/PrivateBuses.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

using test::Awaited;
using test::MainLoopThread;
using test::StandInLogind;
using test::StandInScreenSaver;

constexpr const char* noBus = "unix:path=/nonexistent/ojovela-bus";

test::PrivateBuses& buses = test::privateBuses();

// The program's session and system buses; the services on them are up to each test.
class Buses : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!buses.running()) GTEST_SKIP() << test::PrivateBuses::missing();
    }
    void TearDown() override {
        // The events are delivered on the main queue: they go away there.
        main_.sync([&] {
            watch_.disconnect();
            events_.reset();
        });
        bus_.reset();
    }

    // The adapters, with the session's events recorded from now on.
    void start(DBusSession::Options options) {
        bus_ = std::make_shared<DBusSession>(main_.queue(), std::move(options));
        events_ = std::make_unique<LinuxSessionEvents>(nullptr, bus_);
        main_.sync([&] { watch_ = events_->observe([&](SessionEvent e) { seen_.set(e); }); });
    }
    // The stand-in screen savers run in this process, which is taken for mate-screensaver.
    void start() {
        start({.sessionBus = session_, .systemBus = system_, .identifier = thisIsMate()});
    }
    static std::shared_ptr<LockScreenIdentifier> thisIsMate() {
        return std::make_shared<LockScreenIdentifier>([](long pid) {
            return pid == static_cast<long>(::getpid())
                       ? LockScreenIdentifier::Identity{"mate-screensaver", "mate-screensaver"}
                       : LockScreenIdentifier::Identity{std::nullopt, "otro"};
        });
    }

    const std::string session_ = buses.session();
    const std::string system_ = buses.system();
    MainLoopThread main_;
    std::shared_ptr<DBusSession> bus_;
    std::unique_ptr<LinuxSessionEvents> events_;
    Connection watch_;
    Awaited<SessionEvent> seen_;
};

TEST_F(Buses, TheScreenSaverDrivesLockAndUnlock) {
    StandInScreenSaver saver(session_);
    StandInLogind logind(system_);
    start();
    EXPECT_TRUE(bus_->facilities().screenSaver);
    EXPECT_EQ(bus_->screenLocked(), false);

    saver.setActive(true);
    ASSERT_TRUE(seen_.waitFor(1));
    EXPECT_EQ(bus_->screenLocked(), true);
    saver.setActive(false);
    ASSERT_TRUE(seen_.waitFor(2));
    EXPECT_EQ(bus_->screenLocked(), false);
    EXPECT_EQ(seen_.values(), (std::vector<SessionEvent>{SessionEvent::screenLocked,
                                                         SessionEvent::screenUnlocked}));
}

TEST_F(Buses, StartingLockedIsNoTransition) {
    StandInScreenSaver saver(session_, true);
    start();
    EXPECT_EQ(bus_->screenLocked(), true);
    saver.setActive(false);
    ASSERT_TRUE(seen_.waitFor(1));
    EXPECT_EQ(seen_.values(), std::vector<SessionEvent>{SessionEvent::screenUnlocked});
}

// Without a screen saver the session's LockedHint tells; once one appears, it does.
TEST_F(Buses, LogindsHintStandsInForAMissingScreenSaver) {
    StandInLogind logind(system_);
    start();
    EXPECT_FALSE(bus_->facilities().screenSaver);
    EXPECT_TRUE(bus_->facilities().logindSession);
    EXPECT_EQ(bus_->screenLocked(), false);

    logind.setLockedHint(true);
    ASSERT_TRUE(seen_.waitFor(1));
    EXPECT_EQ(bus_->screenLocked(), true);

    {
        StandInScreenSaver saver(session_, false);
        ASSERT_TRUE(seen_.waitFor(2));  // the screen saver says unlocked
        EXPECT_EQ(bus_->screenLocked(), false);
    }
    ASSERT_TRUE(seen_.waitFor(3));  // gone again: back to the hint
    EXPECT_EQ(bus_->screenLocked(), true);
    EXPECT_EQ(seen_.values(),
              (std::vector<SessionEvent>{SessionEvent::screenLocked, SessionEvent::screenUnlocked,
                                         SessionEvent::screenLocked}));
}

// Anyone on the bus may send a signal; only the screen saver's own count.
TEST_F(Buses, IgnoresLockSignalsFromOtherSenders) {
    StandInScreenSaver saver(session_);
    start();
    Awaited<bool> marker;
    Connection guide;
    main_.sync([&] {
        guide = bus_->observe("brasquel.ojovela.guide",
                              [&](const std::optional<std::string>&) { marker.set(true); });
    });
    test::StandInService impostor(session_, "org.example.Impostor", "<node/>", {}, {}, {});

    impostor.emit(StandInScreenSaver::path, StandInScreenSaver::interface, "ActiveChanged",
                  g_variant_new("(b)", TRUE));
    impostor.emit("/brasquel/ojovela", "brasquel.ojovela", "guide", nullptr);
    ASSERT_TRUE(marker.waitFor(1));  // sent after the forged signal, so handled after it

    EXPECT_EQ(bus_->screenLocked(), false);
    EXPECT_TRUE(seen_.values().empty());
    main_.sync([&] { guide.disconnect(); });
}

// A desktop's own screen saver, started after us, under its own name and object path.
class MateScreenSaver {
  public:
    explicit MateScreenSaver(const std::string& address)
        : service_(
              address, name,
              R"(<node><interface name="org.mate.ScreenSaver">
                        <method name="GetActive"><arg type="b" direction="out"/></method>
                        <signal name="ActiveChanged"><arg type="b"/></signal>
                      </interface></node>)",
              {{path, name}},
              [this](const std::string&, const std::string&, GVariant*, bool*) {
                  std::lock_guard lock(mutex_);
                  return g_variant_new("(b)", active_);
              },
              [](const std::string&, const std::string&) -> GVariant* { return nullptr; }) {}

    void setActive(bool active) {
        {
            std::lock_guard lock(mutex_);
            active_ = active;
        }
        service_.emit(path, name, "ActiveChanged", g_variant_new("(b)", active));
    }

    static constexpr const char* name = "org.mate.ScreenSaver";
    static constexpr const char* path = "/org/mate/ScreenSaver";

  private:
    std::mutex mutex_;
    bool active_ = false;
    test::StandInService service_;
};

const LockStateSource* sourceLabelled(const std::vector<std::shared_ptr<LockStateSource>>& all,
                                      const std::string& label) {
    for (const auto& source : all) {
        if (source->label() == label) return source.get();
    }
    return nullptr;
}

TEST_F(Buses, ADesktopsScreenSaverIsSeenWhenItAppearsAndOnlyItsOwnSignalsCount) {
    start();
    const auto sources = bus_->lockSources();
    const LockStateSource* mate = sourceLabelled(sources, MateScreenSaver::name);
    ASSERT_EQ(mate, sources[1].get());
    EXPECT_EQ(mate->reading().answer, LockAnswer::unknown);
    EXPECT_EQ(bus_->screenLocked(), std::nullopt);

    Awaited<bool> marker;
    Connection guide;
    test::Condition mateChanged;
    Connection mateWatch;
    main_.sync([&] {
        guide = bus_->observe("brasquel.ojovela.guide",
                              [&](const std::optional<std::string>&) { marker.set(true); });
        mateWatch = sources[1]->observe([&] { mateChanged.notify(); });
    });
    {
        MateScreenSaver saver(session_);
        saver.setActive(true);
        ASSERT_TRUE(seen_.waitFor(1));
        EXPECT_EQ(bus_->screenLocked(), true);
        EXPECT_EQ(
            mate->reading(),
            (LockReading{LockAnswer::locked, {"mate-screensaver", MateScreenSaver::name, true}}));

        // Someone else on the bus claims the screen saver unlocked.
        test::StandInService impostor(session_, "org.example.Impostor", "<node/>", {}, {}, {});
        impostor.emit(MateScreenSaver::path, MateScreenSaver::name, "ActiveChanged",
                      g_variant_new("(b)", FALSE));
        impostor.emit("/brasquel/ojovela", "brasquel.ojovela", "guide", nullptr);
        ASSERT_TRUE(marker.waitFor(1));
        EXPECT_EQ(bus_->screenLocked(), true);

        saver.setActive(false);
        ASSERT_TRUE(seen_.waitFor(2));
        EXPECT_EQ(bus_->screenLocked(), false);
    }
    // Gone: its answer with it.
    EXPECT_TRUE(
        mateChanged.waitUntil([&] { return mate->reading().answer == LockAnswer::unknown; }));
    main_.sync([&] {
        guide.disconnect();
        mateWatch.disconnect();
    });
    EXPECT_EQ(seen_.values(), (std::vector<SessionEvent>{SessionEvent::screenLocked,
                                                         SessionEvent::screenUnlocked}));
}

TEST_F(Buses, SystemSleepIsTheDisplaySleeping) {
    StandInLogind logind(system_);
    start();
    EXPECT_FALSE(bus_->systemSleeping());

    logind.prepareForSleep(true);
    ASSERT_TRUE(seen_.waitFor(1));
    EXPECT_TRUE(bus_->systemSleeping());
    logind.prepareForSleep(false);
    ASSERT_TRUE(seen_.waitFor(2));
    EXPECT_EQ(seen_.values(), (std::vector<SessionEvent>{SessionEvent::displayDidSleep,
                                                         SessionEvent::displayDidWake}));
}

TEST_F(Buses, TheLidComesFromLogind) {
    StandInLogind logind(system_);
    logind.setLidClosed(true, false);
    start();
    EXPECT_EQ(bus_->lidClosed(), true);

    logind.setLidClosed(false, true);
    logind.prepareForSleep(true);  // sent after the change, so handled after it
    ASSERT_TRUE(seen_.waitFor(1));
    EXPECT_EQ(bus_->lidClosed(), false);
}

TEST_F(Buses, TheLidComesFromAcpiWithoutLogind) {
    test::TempDir acpi;
    test::writeFile(acpi / "LID0" / "state", "state:      closed\n");
    DBusSession::Options options{session_, system_};
    options.lidFolder = acpi.path();
    start(options);
    EXPECT_FALSE(bus_->facilities().logind);
    EXPECT_EQ(bus_->lidClosed(), true);

    test::writeFile(acpi / "LID0" / "state", "state:      open\n");
    EXPECT_EQ(bus_->lidClosed(), false);
}

TEST_F(Buses, DeclaresActivityToTheScreenSaver) {
    StandInScreenSaver saver(session_);
    start();
    LinuxSystemState state(nullptr, bus_);
    EXPECT_TRUE(state.declareUserActivity());
    EXPECT_EQ(saver.activityDeclarations(), 1);
}

TEST_F(Buses, LocksThroughTheScreenSaver) {
    StandInScreenSaver saver(session_);
    StandInLogind logind(system_);
    start();
    LinuxSystemState state(nullptr, bus_);
    state.lockScreenNow();
    ASSERT_TRUE(seen_.waitFor(1));
    EXPECT_EQ(seen_.values()[0], SessionEvent::screenLocked);
    EXPECT_EQ(saver.lockRequests(), 1);
    EXPECT_EQ(logind.lockRequests(), 0);
}

TEST_F(Buses, LocksThroughLogindWithoutAScreenSaver) {
    StandInLogind logind(system_);
    start();
    LinuxSystemState state(nullptr, bus_);
    state.lockScreenNow();
    ASSERT_TRUE(seen_.waitFor(1));
    EXPECT_EQ(seen_.values()[0], SessionEvent::screenLocked);
    EXPECT_EQ(logind.lockRequests(), 1);
}

TEST_F(Buses, DeliversTheControlNotificationsByName) {
    start();
    Awaited<std::optional<std::string>> demo, guide;
    Connection a, b;
    main_.sync([&] {
        a = bus_->observe("brasquel.ojovela.demo",
                          [&](const std::optional<std::string>& text) { demo.set(text); });
        b = bus_->observe("brasquel.ojovela.guide",
                          [&](const std::optional<std::string>& text) { guide.set(text); });
    });
    test::StandInService sender(session_, "org.example.Sender", "<node/>", {}, {}, {});

    sender.emit("/brasquel/ojovela", "brasquel.ojovela", "simulate", nullptr);
    sender.emit("/brasquel/ojovela", "brasquel.ojovela", "demo", g_variant_new("(s)", "fallo"));
    sender.emit("/", "brasquel.ojovela", "guide", nullptr);
    sender.emit("/brasquel/ojovela", "brasquel.ojovela", "demo", nullptr);
    ASSERT_TRUE(guide.waitFor(1));
    ASSERT_TRUE(demo.waitFor(2));

    EXPECT_EQ(demo.values(),
              (std::vector<std::optional<std::string>>{std::string("fallo"), std::nullopt}));
    EXPECT_EQ(guide.values(), std::vector<std::optional<std::string>>{std::nullopt});
    main_.sync([&] {
        a.disconnect();
        b.disconnect();
    });
}

TEST_F(Buses, TheStartLineNamesWhatIsMissing) {
    StandInScreenSaver saver(session_);
    sim::RecordingLog log;
    {
        LinuxDesktopSession desktop(
            main_.queue(), log,
            {.display = ":999999", .buses = {session_, system_}, .identifier = thisIsMate()});
        EXPECT_FALSE(desktop.keyPoster().isTrusted(false));
        EXPECT_EQ(desktop.inputTaps().createTap(TapLocation::hardware, [](const TapEvent&) {}),
                  nullptr);
        EXPECT_EQ(desktop.keyboardLayouts().currentLayout(), nullptr);
        EXPECT_EQ(desktop.systemState().hidIdleSeconds(), std::nullopt);
        EXPECT_EQ(desktop.systemState().screenLocked(), false);
    }
    StandInLogind logind(system_);
    { LinuxDesktopSession desktop(main_.queue(), log, {":999999", {session_, system_}}); }
    const std::string savers =
        "org.gnome.ScreenSaver, org.mate.ScreenSaver, org.cinnamon.ScreenSaver, "
        "org.xfce.ScreenSaver, org.freedesktop.ScreenSaver";
    const std::string noTyping = "escritura: ninguna (sin pantalla X11)";
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "sesión de escritorio: sin pantalla X11; bloqueo vigilado por: " + savers + "; " +
                      noTyping + "; no disponible: logind",
                  "sesión de escritorio: sin pantalla X11; bloqueo vigilado por: " + savers +
                      ", logind; " + noTyping + "; todo disponible"}));
}

// No bus at all: every answer is unknown and nothing blocks for long.
TEST(NoBuses, AnswerUnknownAndSaySo) {
    MainLoopThread main;
    test::TempDir noLid;
    DBusSession::Options options{noBus, noBus};
    options.lidFolder = noLid.path();
    auto bus = std::make_shared<DBusSession>(main.queue(), options);
    const auto facilities = bus->facilities();
    EXPECT_FALSE(facilities.sessionBus);
    EXPECT_FALSE(facilities.systemBus);
    EXPECT_EQ(bus->screenLocked(), std::nullopt);
    EXPECT_EQ(bus->lidClosed(), std::nullopt);
    EXPECT_FALSE(bus->simulateUserActivity());
    bus->lockScreenNow();
    LinuxSystemState state(nullptr, bus);
    EXPECT_FALSE(state.declareUserActivity());
    EXPECT_FALSE(state.displayAsleep());
    EXPECT_EQ(state.sessionKeyDownCounter(), 0u);
    EXPECT_EQ(LinuxDesktopSession::describe(nullptr, facilities),
              "sesión de escritorio: sin pantalla X11; no disponible: bus de sesión, bus del "
              "sistema");
}

}  // namespace
}  // namespace ojovela::linux_platform
