#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/VirtualDispatcher.h"
#include "shell/AppCore.h"
#include "support/Prints.h"
#include "support/TempDir.h"

namespace ojovela::test {

using Lines = std::vector<std::string>;
using Reading = FaceAuthenticator::Reading;

// Log lines that several of the controller's tests wait for.
inline constexpr const char* scanStarted = "escaneo iniciado (prueba = false)";
inline constexpr const char* movementLine =
    "actividad: movimiento del ratón o el trackpad (reconoce, no entra)";

// A made-up login password; it must never reach the log.
inline constexpr const char* loginPassword = "clave2027";
inline constexpr std::int32_t lumbrelPid = 4242;
inline constexpr std::int32_t otherPid = 777;

// The lock controller on the simulated platform, in virtual time. The user is played by the
// helpers below: every input is dated on the virtual clock, as the session would date it, and
// the hardware tap sees it at once. Face readings come from the scripted camera (head poses)
// or are handed to the authenticator's owner directly (`read`), with the camera left silent.
class LockControllerTest : public ::testing::Test {
  public:
    LockControllerTest() {
        state.followClock(dispatcher.clock());
        store.enroll({referencePrint}, {referencePrint});
        secrets.put({PasswordVault::service, "usuario"}, PasswordVault::itemLabel, loginPassword);
        account.setPassword(loginPassword);
        layouts.select(std::make_shared<sim::SimKeyboardLayout>(sim::SimKeyboardLayout::usLike()));
        capture.frameRate(0);
        desktop.pointer = Point{300, 200};
        desktop.screenArea = 1512.0 * 982.0;
        desktop.applications[lumbrelPid] = {"brasquel.lumbrel", "Lumbrel"};
        desktop.applications[otherPid] = {"com.example.notas", "Notas"};
        // The session counts the synthetic key presses too.
        poster.onPost([this](std::size_t count) {
            const auto events = poster.events();
            if (count > 0 && events[count - 1].down) {
                state.setSessionKeyDownCounter(state.sessionKeyDownCounter() + 1);
            }
        });
        log.take();
    }

    void TearDown() override {
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.find(loginPassword), std::string::npos) << "the password was logged";
        }
    }

    // Builds and starts the controller with the session locked or not, then moves to just
    // after a tick, so that the events of a test fall between ticks.
    void start(bool locked = false) {
        state.setScreenLocked(locked);
        controller = &core.buildLockController(typePassword);
        controller->onLock = [this] { ++lockCalls; };
        controller->didFinishScan = [this] { ++finishedScans; };
        dispatcher.main().post([this] { controller->start(); });
        advance(1.01);
        startLog = log.take();
    }

    // Replaces the typer when set before `start`.
    LockController::TypePassword typePassword;

    LockController& c() { return *controller; }
    HUDModel& hud() { return controller->hud().model(); }
    Date now() const { return dispatcher.now(); }
    void advance(double seconds) { dispatcher.advance(seconds); }

    // --- The session --------------------------------------------------------------------------
    void lock() {
        state.setScreenLocked(true);
        session.send(SessionEvent::screenLocked);
        dispatcher.runUntilIdle();
    }
    void unlock(bool notify = true) {
        state.setScreenLocked(false);
        if (notify) session.send(SessionEvent::screenUnlocked);
        dispatcher.runUntilIdle();
    }
    void displaySleeps(bool lidClosed) {
        state.setLidClosed(lidClosed);
        state.setDisplayAsleep(true);
        session.send(SessionEvent::displayDidSleep);
        dispatcher.runUntilIdle();
    }
    void displayWakes(bool lidClosed = false) {
        state.setLidClosed(lidClosed);
        state.setDisplayAsleep(false);
        session.send(SessionEvent::displayDidWake);
        dispatcher.runUntilIdle();
    }

    // Locks, then presses a key 0.7 s later: an entry scan runs from the next tick, 0.79 s after
    // the lock. The lines so far are dropped.
    void entryScan() {
        lock();
        advance(0.7);
        pressKey();
        advance(0.1);
        log.take();
    }
    // The same with a mouse movement: a watch scan.
    void watchScan() {
        lock();
        advance(0.7);
        moveMouse();
        advance(0.1);
        log.take();
    }

    // --- The user ----------------------------------------------------------------------------
    // Input of `type` now, as both event-source states and the idle counter see it.
    void dateInput(InputEventType type) {
        for (auto source : {EventSourceState::hidSystem, EventSourceState::combinedSession}) {
            state.setLastEventAt(source, type, now());
            state.setLastInputAt(source, now());
        }
        state.setHidLastInputAt(now());
    }
    void pressKey() {
        dateInput(InputEventType::keyDown);
        state.setSessionKeyDownCounter(state.sessionKeyDownCounter() + 1);
        TapEvent event;
        event.type = InputEventType::keyDown;
        taps.deliver(TapLocation::hardware, event);
    }
    void moveMouse() {
        dateInput(InputEventType::mouseMoved);
        desktop.pointer->x += 10;
    }
    // A click the taps see, routed to the process `pid`.
    void click(std::int32_t pid) {
        dateInput(InputEventType::leftMouseDown);
        TapEvent event;
        event.type = InputEventType::leftMouseDown;
        taps.deliver(TapLocation::hardware, event);
        event.targetPid = pid;
        taps.deliver(TapLocation::routing, event);
    }
    // Input only the idle counters saw: no tap recorded it.
    void untrackedInput() {
        for (auto source : {EventSourceState::hidSystem, EventSourceState::combinedSession}) {
            state.setLastInputAt(source, now());
        }
        state.setHidLastInputAt(now());
    }
    void mediaKey(int code = 0) {
        untrackedInput();
        TapEvent event;
        event.type = InputEventType::systemDefined;
        event.subtype = specialkeys::auxControlButtons;
        event.data1 = specialkeys::data1(code, true);
        taps.deliver(TapLocation::hardware, event);
    }
    void trackpadTap() {
        trackpad.frame({{4, 0.5f, 0.5f}}, 10.0);
        trackpad.frame({}, 10.1);
        dispatcher.runUntilIdle();
    }
    void swipeUp() {
        trackpad.frame({{4, 0.3f, 0.2f}, {4, 0.5f, 0.2f}, {4, 0.7f, 0.2f}}, 20.0);
        trackpad.frame({{4, 0.3f, 0.5f}, {4, 0.5f, 0.5f}, {4, 0.7f, 0.5f}}, 20.3);
        trackpad.frame({}, 20.4);
        dispatcher.runUntilIdle();
    }
    // A small Lumbrel window under the pointer.
    void pointerOverLumbrel() {
        desktop.windows = std::vector<WindowInfo>{
            {"Lumbrel", Rect{desktop.pointer->x - 20, desktop.pointer->y - 20, 40, 40}}};
    }

    // --- Readings -----------------------------------------------------------------------------
    // A face at `distance` from the enrolled one, looking at the screen.
    static Reading face(float distance = 0.0f, bool attentive = true, bool blinked = false) {
        Reading r;
        r.face = true;
        r.distance = distance;
        r.attentive = attentive;
        r.blinked = blinked;
        r.match = distance < 0.1f;
        r.detail = "yaw 0.00 pitch 0.00 giro 0.00 ojos 0.30/0.30";
        r.print = printAt(distance);
        return r;
    }
    static Reading mismatch() { return face(0.3f); }
    static Reading nobody() { return Reading{}; }
    // A print whose distance to the enrolled one is close to `distance` and never above it
    // (float rounding could put it just past a strict limit).
    static FacePrint printAt(float distance) {
        const double angle = std::acos(1.0 - static_cast<double>(distance));
        FacePrint print = {static_cast<float>(std::cos(angle)),
                           static_cast<float>(std::sin(angle))};
        while (print[0] < 1.0f && FaceStore::printDistance(referencePrint, print) > distance) {
            print[0] = std::nextafter(print[0], 2.0f);
        }
        return print;
    }
    // Hands readings to the running scan on the main queue, as the authenticator does.
    void read(const Reading& reading) {
        dispatcher.main().post([this, reading] { controller->authenticator().onReading(reading); });
        dispatcher.runUntilIdle();
    }
    void read(std::initializer_list<Reading> readings) {
        for (const auto& reading : readings) read(reading);
    }

    // The scripted camera at 30 frames a second, showing `pose`.
    void cameraShows(const sim::FacePose& pose) {
        capture.frameRate(30);
        engine.show(pose);
    }
    static sim::FacePose lookingWith(FacePrint print) {
        sim::FacePose pose;
        pose.print = std::move(print);
        return pose;
    }

    // --- Observations -------------------------------------------------------------------------
    // The lines since the last call, without the camera's own lines.
    Lines lines() {
        Lines result;
        for (auto& line : log.take()) {
            if (line.rfind("cámara: ", 0) != 0) result.push_back(std::move(line));
        }
        return result;
    }
    // The same without the reading lines.
    Lines decisions() {
        Lines result = lines();
        std::erase_if(result,
                      [](const std::string& line) { return line.rfind("lectura: ", 0) == 0; });
        return result;
    }
    // The text typed since the last call, from the recorded key events.
    std::u16string typed() {
        const auto events = poster.events();
        std::u16string text;
        for (std::size_t i = typedEvents; i < events.size(); ++i) {
            if (events[i].down && events[i].unicode) text += *events[i].unicode;
        }
        typedEvents = events.size();
        return text;
    }
    bool panelVisible() const {
        return !overlay.panels().empty() && overlay.panels().back()->visible();
    }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    TempDir home;
    std::unique_ptr<sim::SimPlatform> platform = sim::makePlatform(dispatcher, log, home.path());
    AppCore core{platform->platform()};
    // The stand-ins the helpers steer and the parts the tests look at.
    FaceStore& store = core.store();
    Prefs& prefs = core.prefs();
    sim::MemorySecretStore& secrets = platform->secrets;
    sim::SimAccount& account = platform->account;
    PasswordVault& vault = core.vault();
    sim::SimSystemState& state = platform->state;
    SystemProbes& probes = core.probes();
    sim::SimInputTaps& taps = platform->taps;
    sim::SimTrackpad& trackpad = platform->trackpad;
    sim::SimDesktop& desktop = platform->desktop;
    sim::SimKeyboardLayouts& layouts = platform->layouts;
    sim::RecordingKeyPoster& poster = platform->poster;
    sim::SimSessionEvents& session = platform->session;
    sim::RecordingProcessActivity& activity = platform->activity;
    sim::ScriptedCaptureSystem& capture = platform->capture;
    sim::ScriptedFaceEngine& engine = platform->engine;
    sim::SimOverlayPlatform& overlay = platform->overlay;
    sim::SimLockScreenOverlay& lockScreen = platform->lockScreen;
    LockController* controller = nullptr;

    Lines startLog;
    int lockCalls = 0;
    int finishedScans = 0;
    std::size_t typedEvents = 0;
};

}  // namespace ojovela::test
