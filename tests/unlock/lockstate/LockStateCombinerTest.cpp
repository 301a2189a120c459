#include "unlock/lockstate/LockStateCombiner.h"

#include <gtest/gtest.h>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimLockStateSource.h"
#include "platform/sim/VirtualDispatcher.h"

namespace ojovela {
namespace {

using Standing = LockStateSource::Standing;
constexpr auto locked = LockAnswer::locked;
constexpr auto unlocked = LockAnswer::unlocked;
constexpr auto unknown = LockAnswer::unknown;

// Sources by priority, as the session builds them.
struct Source {
    const char* label;
    Standing standing;
};
const Source sources[] = {
    {"org.mate.ScreenSaver", Standing::witness},
    {"xscreensaver", Standing::witness},
    {"ventana X11", Standing::witness},
    {"logind", Standing::hint},
};

// One source's answer: the program it names, and whether that program proved it is a known lock
// screen.
struct Answer {
    LockAnswer answer;
    const char* name;
    bool proven = true;
};

struct Case {
    const char* what;
    // One answer per source above.
    std::vector<Answer> answers;
    LockAnswer expected;
    const char* decidedBy;  // the label of the deciding source; "" for none
    const char* name;       // its program
};

const Case cases[] = {
    {"nothing answers",
     {{unknown, ""}, {unknown, ""}, {unknown, ""}, {unknown, ""}},
     unknown,
     "",
     ""},
    {"one witness unlocked",
     {{unknown, ""}, {unknown, ""}, {unlocked, ""}, {unknown, ""}},
     unlocked,
     "ventana X11",
     ""},
    {"a weaker witness locked beats a stronger one unlocked",
     {{unlocked, "mate-screensaver"}, {unknown, ""}, {locked, "i3lock"}, {unknown, ""}},
     locked,
     "ventana X11",
     "i3lock"},
    {"two witnesses locked: the stronger names the lock screen",
     {{locked, "mate-screensaver"}, {unknown, ""}, {locked, "mate-screensaver-gl"}, {unknown, ""}},
     locked,
     "org.mate.ScreenSaver",
     "mate-screensaver"},
    {"xscreensaver only blanked: its own window does not lock",
     {{unknown, ""}, {unlocked, "xscreensaver"}, {locked, "xscreensaver"}, {unknown, ""}},
     unlocked,
     "xscreensaver",
     "xscreensaver"},
    {"xscreensaver blanked while another program holds the screen",
     {{unknown, ""}, {unlocked, "xscreensaver"}, {locked, "i3lock"}, {unknown, ""}},
     locked,
     "ventana X11",
     "i3lock"},
    {"the hint alone tells",
     {{unknown, ""}, {unknown, ""}, {unknown, ""}, {locked, ""}},
     locked,
     "logind",
     ""},
    {"a witness unlocked outweighs the hint",
     {{unlocked, "mate-screensaver"}, {unknown, ""}, {unknown, ""}, {locked, ""}},
     unlocked,
     "org.mate.ScreenSaver",
     "mate-screensaver"},
    {"a witness locked with the hint unlocked",
     {{unknown, ""}, {unknown, ""}, {locked, "i3lock"}, {unlocked, ""}},
     locked,
     "ventana X11",
     "i3lock"},
    // Programs that look like a lock screen and are not, or words anyone may say.
    {"a full-screen program that holds the keyboard decides nothing",
     {{unknown, ""}, {unknown, ""}, {locked, "remmina", false}, {unknown, ""}},
     unknown,
     "",
     ""},
    {"nor beside the desktop's screen saver saying idle",
     {{unlocked, "mate-screensaver"}, {unknown, ""}, {locked, "remmina", false}, {unknown, ""}},
     unlocked,
     "org.mate.ScreenSaver",
     "mate-screensaver"},
    {"a screen-saver name squatted by another program",
     {{locked, "python3", false}, {unknown, ""}, {unlocked, ""}, {unknown, ""}},
     unlocked,
     "ventana X11",
     ""},
    {"the xscreensaver property written by another client",
     {{unknown, ""}, {locked, "xprop", false}, {unknown, ""}, {unknown, ""}},
     unknown,
     "",
     ""},
    {"an unproven word of unlock cannot overrule the lock screen",
     {{unknown, ""}, {unlocked, "xscreensaver", false}, {locked, "xscreensaver"}, {unknown, ""}},
     locked,
     "ventana X11",
     "xscreensaver"},
    {"a known lock screen on top beats another's proven word that it is idle",
     {{unlocked, "mate-screensaver"}, {unknown, ""}, {locked, "i3lock"}, {unknown, ""}},
     locked,
     "ventana X11",
     "i3lock"},
    {"an unproven hint",
     {{unknown, ""}, {unknown, ""}, {unknown, ""}, {locked, "", false}},
     unknown,
     "",
     ""},
};

TEST(LockStateCombinerTest, OneRuleOverEverySource) {
    for (const Case& c : cases) {
        std::vector<StandingReading> readings;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            const Answer& a = c.answers[i];
            readings.push_back(
                {sources[i].standing, {a.answer, {a.name, sources[i].label, a.proven}}});
        }
        const CombinedLock combined = combineLockReadings(readings);
        EXPECT_EQ(combined.answer, c.expected) << c.what;
        if (*c.decidedBy) {
            EXPECT_EQ(combined.info, (LockScreenInfo{c.name, c.decidedBy, true})) << c.what;
        } else {
            EXPECT_EQ(combined.info, std::nullopt) << c.what;
        }
    }
}

// Sources that come, change and go, seen through the main queue.
struct CombinerOverTime : ::testing::Test {
    sim::VirtualDispatcher dispatcher;
    std::shared_ptr<sim::SimLockStateSource> saver =
        std::make_shared<sim::SimLockStateSource>(dispatcher.main(), "org.mate.ScreenSaver");
    std::shared_ptr<sim::SimLockStateSource> window =
        std::make_shared<sim::SimLockStateSource>(dispatcher.main(), "ventana X11");
    std::shared_ptr<sim::SimLockStateSource> logind =
        std::make_shared<sim::SimLockStateSource>(dispatcher.main(), "logind", Standing::hint);
    LockStateCombiner combiner{{saver, window, logind}};
    std::vector<bool> seen;
    Connection watch = combiner.observe([this](bool locked) { seen.push_back(locked); });
};

TEST_F(CombinerOverTime, EachChangeOnceWithTheLockScreenThatCausedIt) {
    EXPECT_EQ(combiner.screenLocked(), std::nullopt);
    EXPECT_EQ(combiner.lockScreen(), std::nullopt);
    EXPECT_EQ(combiner.labels(),
              (std::vector<std::string>{"org.mate.ScreenSaver", "ventana X11", "logind"}));

    window->set(unlocked);
    dispatcher.runUntilIdle();
    EXPECT_EQ(combiner.screenLocked(), false);
    EXPECT_TRUE(seen.empty());  // unknown to unlocked is no change of "locked"

    saver->set(locked, "mate-screensaver");
    window->set(locked, "mate-screensaver");  // its window follows a moment later
    logind->set(locked);
    dispatcher.runUntilIdle();
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_EQ(combiner.lockScreen(),
              (LockScreenInfo{"mate-screensaver", "org.mate.ScreenSaver", true}));

    saver->set(unknown);  // the daemon went away, its window is still up
    dispatcher.runUntilIdle();
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_EQ(combiner.lockScreen(), (LockScreenInfo{"mate-screensaver", "ventana X11", true}));

    window->set(unlocked);
    dispatcher.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(combiner.screenLocked(), false);
    // The last lock screen stays known after the unlock.
    EXPECT_EQ(combiner.lockScreen(), (LockScreenInfo{"mate-screensaver", "ventana X11", true}));
}

// A program that is not a lock screen is named once in the log, and for as long as it claims
// the screen the report says so; it never makes the session locked.
TEST_F(CombinerOverTime, AnUnprovenProgramIsSaidOnceAndDecidesNothing) {
    sim::RecordingLog log;
    LockStateCombiner logged{{saver, window, logind}, &log};
    std::vector<bool> told;
    Connection watching = logged.observe([&](bool locked) { told.push_back(locked); });
    for (int i = 0; i < 3; ++i) {
        window->set(locked, "remmina", false);
        dispatcher.runUntilIdle();
        window->set(unlocked);
        dispatcher.runUntilIdle();
    }
    window->set(locked, "remmina", false);
    dispatcher.runUntilIdle();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(logged.screenLocked(), std::nullopt);
    EXPECT_EQ(logged.untrusted(), (LockScreenInfo{"remmina", "ventana X11", false}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "ventana X11: remmina no es una pantalla de bloqueo conocida: no se "
                               "escribirá la contraseña"});
    window->set(locked, "i3lock");
    dispatcher.runUntilIdle();
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(logged.untrusted(), std::nullopt);
}

TEST_F(CombinerOverTime, AnswersAtOnceButTellsOnlyThroughTheQueue) {
    window->set(locked, "i3lock");
    EXPECT_EQ(combiner.screenLocked(), true);  // before the posted change runs
    EXPECT_TRUE(seen.empty());
    dispatcher.runUntilIdle();
    EXPECT_EQ(seen, std::vector<bool>{true});
}

}  // namespace
}  // namespace ojovela
