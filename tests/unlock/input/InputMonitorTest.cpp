#include "unlock/input/InputMonitor.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimSystemState.h"
#include "platform/sim/VirtualDispatcher.h"

namespace ojovela {
namespace {

using Lines = std::vector<std::string>;

TapEvent eventOf(InputEventType type) {
    TapEvent event;
    event.type = type;
    return event;
}

TapEvent specialKey(int code, bool down) {
    TapEvent event = eventOf(InputEventType::systemDefined);
    event.subtype = specialkeys::auxControlButtons;
    event.data1 = specialkeys::data1(code, down);
    return event;
}

TouchContact finger(float x, float y, std::int32_t state = 4) {
    return {state, x, y};
}

class InputMonitorTest : public ::testing::Test {
  protected:
    InputMonitorTest() {
        monitor.onTap = [this] { ++taps; };
        monitor.onThreeFingerSwipeUp = [this] { ++swipes; };
    }

    void startAll() {
        monitor.startEventTaps();
        monitor.startTrackpad();
        log.take();
    }

    void hardware(const TapEvent& event) { tapPort.deliver(TapLocation::hardware, event); }

    // One finger from (0, 0.5) moving by `move` in x, lifted `held` seconds later.
    void touchAndLift(float move, double held) {
        trackpad.frame({finger(0.0f, 0.5f)}, 10.0);
        trackpad.frame({finger(move, 0.5f)}, 10.0 + held / 2);
        trackpad.frame({}, 10.0 + held);
    }

    // Three fingers whose mean height rises by `rise` over `duration` seconds, in steps.
    void threeFingers(float from, const std::vector<std::pair<double, float>>& steps) {
        trackpad.frame({finger(0.3f, from), finger(0.5f, from), finger(0.7f, from)}, 20.0);
        for (const auto& [time, height] : steps) {
            trackpad.frame({finger(0.3f, height), finger(0.5f, height), finger(0.7f, height)},
                           20.0 + time);
        }
    }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    sim::SimSystemState state;
    SystemProbes probes{state, dispatcher.clock()};
    sim::SimInputTaps tapPort;
    sim::SimTrackpad trackpad;
    sim::SimDesktop desktop;
    InputMonitor monitor{dispatcher, log, probes, tapPort, trackpad, desktop};
    int taps = 0;
    int swipes = 0;
};

TEST_F(InputMonitorTest, ReportsWhichListenersStarted) {
    struct Case {
        std::vector<TapLocation> refused;
        Lines lines;
    };
    const Case cases[] = {
        {{}, {"entradas: 2 de 2 escuchas activas"}},
        {{TapLocation::hardware},
         {"entradas: no se pudo escuchar (sistema)", "entradas: 1 de 2 escuchas activas"}},
        {{TapLocation::routing},
         {"entradas: no se pudo escuchar (sesión)", "entradas: 1 de 2 escuchas activas"}},
        {{TapLocation::hardware, TapLocation::routing},
         {"entradas: no se pudo escuchar (sistema)", "entradas: no se pudo escuchar (sesión)",
          "entradas: 0 de 2 escuchas activas"}},
    };
    for (const auto& c : cases) {
        sim::SimInputTaps port;
        for (auto location : c.refused) port.refuse(location);
        sim::RecordingLog lines;
        InputMonitor(dispatcher, lines, probes, port, trackpad, desktop).startEventTaps();
        EXPECT_EQ(lines.lines(), c.lines);
    }

    using Status = TrackpadPort::StartResult::Status;
    const std::pair<TrackpadPort::StartResult, Lines> trackpadCases[] = {
        {{Status::unavailable, 0}, {"trackpad: no disponible"}},
        {{Status::noDeviceList, 0}, {}},
        {{Status::listening, 2}, {"trackpad: 2 dispositivo(s) escuchados"}},
    };
    for (const auto& [result, lines] : trackpadCases) {
        sim::SimTrackpad pad;
        pad.setStartResult(result);
        sim::RecordingLog recorded;
        {
            InputMonitor m(dispatcher, recorded, probes, tapPort, pad, desktop);
            m.startTrackpad();
            m.startTrackpad();
        }
        EXPECT_EQ(recorded.lines(), lines);
        EXPECT_EQ(pad.starts(), 1);
        EXPECT_EQ(pad.stops(), 1);
    }
}

TEST_F(InputMonitorTest, StampsKeysAndClicksAtTheHardwareAndRoutedClicksWithTheirTarget) {
    startAll();
    EXPECT_FALSE(monitor.lastKeyDown());
    EXPECT_FALSE(monitor.lastClick());
    EXPECT_FALSE(monitor.lastClickTarget());

    dispatcher.advance(1);
    hardware(eventOf(InputEventType::keyDown));
    EXPECT_EQ(monitor.lastKeyDown(), dispatcher.now());
    EXPECT_FALSE(monitor.lastClick());

    for (auto type : {InputEventType::leftMouseDown, InputEventType::rightMouseDown,
                      InputEventType::otherMouseDown}) {
        dispatcher.advance(1);
        hardware(eventOf(type));
        EXPECT_EQ(monitor.lastClick(), dispatcher.now());
    }
    EXPECT_FALSE(monitor.lastClickTarget());  // the hardware tap knows no target

    dispatcher.advance(1);
    TapEvent routed = eventOf(InputEventType::leftMouseDown);
    routed.targetPid = 4321;
    tapPort.deliver(TapLocation::routing, routed);
    ASSERT_TRUE(monitor.lastClickTarget());
    EXPECT_EQ(monitor.lastClickTarget()->time, dispatcher.now());
    EXPECT_EQ(monitor.lastClickTarget()->pid, 4321);
    EXPECT_EQ(monitor.lastKeyDown(), dispatcher.now() - 4.0);
}

TEST_F(InputMonitorTest, MediaKeysAreStampedAndOtherSpecialKeysLoggedOnce) {
    startAll();
    for (int code : {0, 1, 2, 3, 7, 16, 17, 18, 19, 20}) {
        dispatcher.advance(1);
        hardware(specialKey(code, true));
        EXPECT_EQ(monitor.lastMediaKey(), dispatcher.now()) << code;
    }
    const Date lastPress = dispatcher.now();
    dispatcher.advance(1);
    hardware(specialKey(0, false));  // key up
    TapEvent otherSubtype = specialKey(0, true);
    otherSubtype.subtype = 7;
    hardware(otherSubtype);
    EXPECT_EQ(monitor.lastMediaKey(), lastPress);
    EXPECT_TRUE(log.lines().empty());

    hardware(specialKey(4, true));
    hardware(specialKey(4, false));
    hardware(specialKey(4, true));
    hardware(specialKey(21, true));
    EXPECT_EQ(log.lines(), (Lines{"tecla especial no incluida: código 4",
                                  "tecla especial no incluida: código 21"}));
    EXPECT_EQ(monitor.lastMediaKey(), lastPress);
}

TEST_F(InputMonitorTest, ASwitchedOffTapSwitchesEveryTapBackOn) {
    startAll();
    tapPort.disable(TapLocation::hardware);
    tapPort.disable(TapLocation::routing);
    hardware(eventOf(InputEventType::keyDown));
    EXPECT_FALSE(monitor.lastKeyDown());

    TapEvent notice;
    notice.kind = TapEvent::Kind::tapDisabledByUserInput;
    tapPort.deliver(TapLocation::routing, notice);
    EXPECT_TRUE(tapPort.isEnabled(TapLocation::hardware));
    EXPECT_TRUE(tapPort.isEnabled(TapLocation::routing));
    EXPECT_FALSE(monitor.lastClickTarget());  // the notice is no click

    hardware(eventOf(InputEventType::keyDown));
    EXPECT_TRUE(monitor.lastKeyDown());
}

TEST_F(InputMonitorTest, TapsAreShortStillOneFingerTouches) {
    struct Case {
        const char* name;
        float move;
        double held;
        int taps;
    };
    const Case cases[] = {
        {"short and still", 0.02f, 0.3, 1},
        {"moved too far", 0.03f, 0.3, 0},
        {"held too long", 0.0f, 0.7, 0},
    };
    startAll();
    for (const auto& c : cases) {
        taps = 0;
        touchAndLift(c.move, c.held);
        EXPECT_EQ(taps, 0) << "hooks run on the main queue only";
        dispatcher.runUntilIdle();
        EXPECT_EQ(taps, c.taps) << c.name;
    }

    taps = 0;
    trackpad.frame({finger(0.5f, 0.5f)}, 30.0);
    trackpad.frame({finger(0.5f, 0.5f), finger(0.6f, 0.5f)}, 30.1);
    trackpad.frame({finger(0.5f, 0.5f)}, 30.2);
    trackpad.frame({}, 30.3);
    dispatcher.runUntilIdle();
    EXPECT_EQ(taps, 0) << "a second finger cancels the tap";

    touchAndLift(0.0f, 0.1);
    dispatcher.runUntilIdle();
    EXPECT_EQ(taps, 1) << "the next touch is a tap again";
}

TEST_F(InputMonitorTest, AThreeFingerSwipeUpFiresOnceWithinItsTime) {
    startAll();
    threeFingers(0.3f, {{0.5, 0.4f}, {1.0, 0.49f}, {1.1, 0.7f}});
    dispatcher.runUntilIdle();
    EXPECT_EQ(swipes, 1);

    trackpad.frame({}, 25.0);
    swipes = 0;
    threeFingers(0.3f, {{1.5, 0.49f}});
    dispatcher.runUntilIdle();
    EXPECT_EQ(swipes, 0) << "too slow";

    trackpad.frame({finger(0.3f, 0.3f)}, 30.0);  // fingers change: a fresh gesture
    threeFingers(0.3f, {{0.2, 0.49f}});
    dispatcher.runUntilIdle();
    EXPECT_EQ(swipes, 1);
    EXPECT_EQ(taps, 0);
}

TEST_F(InputMonitorTest, OnlyTouchingFingersMoveLastTouch) {
    startAll();
    EXPECT_TRUE(monitor.lastTouch().isDistantPast());
    dispatcher.advance(2);
    trackpad.frame({finger(0.5f, 0.5f, 1), finger(0.5f, 0.5f, 7)}, 1.0);  // hovering, leaving
    EXPECT_TRUE(monitor.lastTouch().isDistantPast());
    trackpad.frame({finger(0.5f, 0.5f, 3)}, 1.1);
    EXPECT_EQ(monitor.lastTouch(), dispatcher.now());
}

TEST_F(InputMonitorTest, SecondsSinceLastInputIsTheYoungestOrdinaryInputInEitherState) {
    EXPECT_EQ(monitor.secondsSinceLastInput(), std::numeric_limits<double>::infinity());
    state.setSecondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::mouseMoved, 9);
    state.setSecondsSinceLastEvent(EventSourceState::combinedSession, InputEventType::scrollWheel,
                                   4);
    state.setSecondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::systemDefined,
                                   0.1);  // a media key is no ordinary input
    EXPECT_EQ(monitor.secondsSinceLastInput(), 4);
}

TEST_F(InputMonitorTest, TellsWhetherTheLastActivityWasAMediaKey) {
    startAll();
    EXPECT_FALSE(monitor.lastActivityWasMediaKey(0.0)) << "no media key yet";

    hardware(specialKey(0, true));
    dispatcher.advance(1.0);
    state.setSecondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::keyDown, 5);
    EXPECT_TRUE(monitor.lastActivityWasMediaKey(1.0));
    EXPECT_TRUE(monitor.lastActivityWasMediaKey(0.7));
    EXPECT_FALSE(monitor.lastActivityWasMediaKey(0.6)) << "the hardware saw something later";

    state.setSecondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::keyDown, 1.2);
    EXPECT_FALSE(monitor.lastActivityWasMediaKey(1.0)) << "ordinary input came with it";

    state.setSecondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::keyDown, 5);
    hardware(specialKey(1, true));
    dispatcher.advance(0.3);
    hardware(eventOf(InputEventType::leftMouseDown));
    dispatcher.advance(1.0);
    EXPECT_FALSE(monitor.lastActivityWasMediaKey(1.3)) << "a click near the mark";

    hardware(specialKey(1, true));
    dispatcher.advance(0.5);
    hardware(eventOf(InputEventType::leftMouseDown));
    dispatcher.advance(1.0);
    EXPECT_TRUE(monitor.lastActivityWasMediaKey(1.5)) << "a click too late to matter";
}

class LumbrelWindowTest : public InputMonitorTest {
  protected:
    LumbrelWindowTest() {
        desktop.pointer = Point{110, 20};
        desktop.screenArea = 1000.0 * 800.0;
    }
};

TEST_F(LumbrelWindowTest, APointerOverASmallCompanionWindowCountsWhereverItIsStacked) {
    const Rect small{100, 10, 50, 30};
    const Rect large{0, 0, 1000, 480};  // exactly 60% of the screen
    struct Case {
        const char* name;
        std::optional<std::vector<WindowInfo>> windows;
        bool hits;
    };
    const Case cases[] = {
        {"behind others",
         std::vector<WindowInfo>{{"Finder", {0, 0, 1000, 800}}, {"Lumbrel", small}}, true},
        {"old names", std::vector<WindowInfo>{{"TESME", small}}, true},
        {"another app", std::vector<WindowInfo>{{"Lumbrelito", small}}, false},
        {"too large", std::vector<WindowInfo>{{"lumbrel", large}}, false},
        {"elsewhere", std::vector<WindowInfo>{{"tesmo", {400, 400, 50, 30}}}, false},
        {"no window list", std::nullopt, false},
    };
    for (const auto& c : cases) {
        desktop.windows = c.windows;
        EXPECT_EQ(monitor.clickHitsLumbrelWindow(), c.hits) << c.name;
    }

    desktop.windows = std::vector<WindowInfo>{{"lumbrel", large}};
    desktop.screenArea.reset();
    EXPECT_TRUE(monitor.clickHitsLumbrelWindow()) << "without a screen every window is small";
    desktop.pointer.reset();
    EXPECT_FALSE(monitor.clickHitsLumbrelWindow());
}

TEST_F(InputMonitorTest, AClickRoutedToTheCompanionCountsNearItsTime) {
    startAll();
    EXPECT_FALSE(monitor.clickTargetIsLumbrel(dispatcher.now()));

    desktop.applications[50] = {"com.Lumbrel.app", "Algo"};
    desktop.applications[51] = {"org.example.tesmo-helper", ""};
    desktop.applications[52] = {"org.example.other", "Tesme"};
    desktop.applications[53] = {"org.example.other", "Otra"};
    struct Case {
        std::int32_t pid;
        double offset;
        bool expected;
    };
    const Case cases[] = {
        {50, 0.4, true}, {50, -0.4, true}, {50, 0.5, false}, {51, 0.0, true},
        {52, 0.0, true}, {53, 0.0, false}, {99, 0.0, false},
    };
    for (const auto& c : cases) {
        TapEvent click = eventOf(InputEventType::rightMouseDown);
        click.targetPid = c.pid;
        tapPort.deliver(TapLocation::routing, click);
        EXPECT_EQ(monitor.clickTargetIsLumbrel(dispatcher.now() + c.offset), c.expected)
            << c.pid << " " << c.offset;
    }
}

}  // namespace
}  // namespace ojovela
