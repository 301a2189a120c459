// Every time window of the lock controller at its edge: the same scene played just inside and
// just outside the window, with the numbers written out. A window of the wrong length fails on
// one side.
//
// The fixture leaves the clock 0.01 s after a tick, and the tick runs every 0.1 s, so an input
// is seen by the poll of the next tick. Windows that start on a tick are only as sharp as the
// tick; the scenes start the others between ticks (a trackpad tap, a reading) so that 0.05 s
// either side separates them.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "LockControllerFixture.h"

namespace ojovela::test {
namespace {

using Scene = std::function<void(LockControllerTest&)>;
// Plays what happens `seconds` after the window opened and returns what is seen.
using Probe = std::function<Lines(LockControllerTest&, double seconds)>;

struct WindowCase {
    const char* name;
    Scene arrange;  // up to the moment the window opens
    Probe probe;
    double inside, outside;
    Lines seenInside, seenOutside;

    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};

const char* const keyEntry = "actividad con el ordenador bloqueado: tecla";
const char* const clickEntry = "actividad con el ordenador bloqueado: clic";
const char* const untrackedClickEntry = "actividad con el ordenador bloqueado: clic del ratón";
const char* const tapEntry = "toque con el ordenador bloqueado: toque o clic en el trackpad";
const char* const movementWatch = "reconociendo sin entrar (movimiento)";
const char* const darkInput = "actividad ignorada: pantalla apagada";
const char* const mismatchLine =
    "lectura: cara = true, diferencia = 0.300 / 0.100, atención = true "
    "[yaw 0.00 pitch 0.00 giro 0.00 ojos 0.30/0.30]";
const char* const refusedTyping = "el ordenador no aceptó la contraseña (1 seguidas)";

// --- Scenes ----------------------------------------------------------------------------------

// Locked for a second, halfway between two ticks.
void lockedBetweenTicks(LockControllerTest& t) {
    t.lock();
    t.advance(1.04);
}
// An entry request from a trackpad tap between two ticks, so that its 5 s window ends there too.
void tapEntryBetweenTicks(LockControllerTest& t) {
    lockedBetweenTicks(t);
    t.trackpadTap();
}
// A watch scan from a mouse movement that has just recognised the user, between two ticks.
void recognisedInAWatch(LockControllerTest& t) {
    t.watchScan();
    t.advance(0.04);
    t.read({LockControllerTest::face(), LockControllerTest::face()});
}
// A recognition in an entry scan: the password is typed 0.02 s later.
void typedAfterAKey(LockControllerTest& t) {
    t.entryScan();
    t.read({LockControllerTest::face(), LockControllerTest::face()});
}
// A tap entry that ends 5 s later, on a tick, after `reading`; the clock is then at that end.
Scene scanEndingAfter(Reading reading) {
    return [reading](LockControllerTest& t) {
        tapEntryBetweenTicks(t);
        t.read(reading);
        t.advance(5.05);
    };
}

// --- Probes ----------------------------------------------------------------------------------

// Waits, then lets `act` happen; the next ticks see it.
Probe after(std::function<void(LockControllerTest&)> act, double settle = 0.2) {
    return [act = std::move(act), settle](LockControllerTest& t, double seconds) {
        t.advance(seconds);
        act(t);
        t.advance(settle);
        return t.decisions();
    };
}
Probe justWait() {
    return [](LockControllerTest& t, double seconds) {
        t.advance(seconds);
        return t.decisions();
    };
}
// The poll that runs `seconds` after the one the scene ended just after sees `act`.
Probe polledAt(std::function<void(LockControllerTest&)> act) {
    return [act = std::move(act)](LockControllerTest& t, double seconds) {
        t.advance(seconds - 0.06);
        t.lines();
        act(t);
        t.advance(0.1);
        return t.decisions();
    };
}
void pressKey(LockControllerTest& t) {
    t.pressKey();
}
void moveMouse(LockControllerTest& t) {
    t.moveMouse();
}
void untrackedInput(LockControllerTest& t) {
    t.untrackedInput();
}
void tap(LockControllerTest& t) {
    t.trackpadTap();
}
Lines overlayOpen(LockControllerTest& t) {
    return {t.hud().expanded.get() ? "abierto" : "cerrado"};
}

std::string glyphName(GlyphState state) {
    switch (state) {
        case GlyphState::idle:
            return "idle";
        case GlyphState::scanning:
            return "scanning";
        case GlyphState::success:
            return "success";
        case GlyphState::failure:
            return "failure";
    }
    return "?";
}

class TimeWindowTest : public LockControllerTest,
                       public ::testing::WithParamInterface<std::tuple<WindowCase, bool>> {};

TEST_P(TimeWindowTest, EndsWhereItShould) {
    const auto& [window, inside] = GetParam();
    start();
    window.arrange(*this);
    lines();
    EXPECT_EQ(window.probe(*this, inside ? window.inside : window.outside),
              inside ? window.seenInside : window.seenOutside);
}

const WindowCase windows[] = {
    // Lock state and triggers ----------------------------------------------------------------
    // A key pressed this long after the lock is the tail of the lock shortcut.
    {"ignore_after_lock",
     [](LockControllerTest& t) { t.lock(); },
     after(pressKey),
     0.55,
     0.65,
     {},
     {keyEntry, scanStarted}},
    // An input dated this long before the last poll still counts as new at the next one.
    {"poll_slack",
     [](LockControllerTest& t) {
         t.lock();
         t.advance(1.0);
     },
     [](LockControllerTest& t, double seconds) {
         const Date input = t.c().state().lastInputCheck - seconds;
         for (auto source : {EventSourceState::hidSystem, EventSourceState::combinedSession}) {
             t.state.setLastEventAt(source, InputEventType::keyDown, input);
             t.state.setLastInputAt(source, input);
         }
         t.state.setHidLastInputAt(input);
         t.advance(0.1);
         return t.decisions();
     },
     0.04,
     0.06,
     {keyEntry, scanStarted},
     {}},
    // Input on a dark display is logged once a minute.
    {"dark_wake_line",
     [](LockControllerTest& t) {
         t.lock();
         t.advance(1.0);
         t.displaySleeps(false);
         t.pressKey();
         t.advance(0.1);
     },
     polledAt(pressKey),
     59.9,
     60.1,
     {},
     {darkInput}},
    // The key that woke the display counts as activity if it is this recent.
    {"input_at_wake",
     [](LockControllerTest& t) {
         t.lock();
         t.advance(1.0);
         t.displaySleeps(false);
         t.advance(5.0);
     },
     [](LockControllerTest& t, double seconds) {
         t.pressKey();
         t.advance(seconds);
         t.lines();
         t.displayWakes();
         return t.decisions();
     },
     1.45,
     1.55,
     {"pantalla encendida (bloqueado = true)", "reconociendo sin entrar (pantalla encendida)",
      scanStarted, "pantalla encendida con el ordenador bloqueado: tecla"},
     {"pantalla encendida (bloqueado = true)", "reconociendo sin entrar (pantalla encendida)",
      scanStarted}},
    // Movement this soon after a key press (here the ignored one of the lock) is that key...
    {"input_after_a_key",
     [](LockControllerTest& t) {
         t.lock();
         t.advance(0.3);
         t.pressKey();
     },
     after(moveMouse),
     0.35,
     0.45,
     {keyEntry, scanStarted},
     {movementWatch, scanStarted, movementLine}},
    // ...and this soon after a click, that click.
    {"input_after_a_click",
     [](LockControllerTest& t) {
         t.lock();
         t.advance(0.3);
         t.click(otherPid);
     },
     after(moveMouse, 0.3),
     0.35,
     0.45,
     {clickEntry, scanStarted},
     {movementWatch, scanStarted, movementLine}},
    // Input this soon after a finger touched the trackpad is that finger moving.
    {"touch_hold_off",
     [](LockControllerTest& t) {
         lockedBetweenTicks(t);
         t.trackpad.frame({{4, 0.5f, 0.5f}}, 1.0);
         t.dispatcher.runUntilIdle();
     },
     [](LockControllerTest& t, double seconds) {
         t.advance(seconds - 0.02);
         t.untrackedInput();
         t.advance(0.05);  // the poll `seconds` after the touch
         return t.decisions();
     },
     0.95,
     1.05,
     {movementWatch, scanStarted, movementLine},
     {untrackedClickEntry, scanStarted}},
    // Input this close to our own activity declaration is the system answering it.
    {"own_activity_declaration",
     [](LockControllerTest& t) {
         t.lock();
         t.advance(1.0);
         t.probes.declareUserActivity();
     },
     after(untrackedInput, 0.1),
     0.35,
     0.45,
     {movementWatch, scanStarted, movementLine},
     {untrackedClickEntry, scanStarted}},
    // A recorded click is attributed this long after the poll that saw it.
    {"click_check",
     [](LockControllerTest& t) {
         t.lock();
         t.advance(0.7);
         t.click(otherPid);
         t.advance(0.1);
     },
     [](LockControllerTest& t, double seconds) {
         t.advance(seconds - 0.01);
         return t.decisions();
     },
     0.11,
     0.13,
     {},
     {clickEntry, scanStarted}},
    // The movement line at most every ten seconds.
    {"movement_line",
     [](LockControllerTest& t) {
         t.lock();
         t.advance(0.7);
         t.moveMouse();
         t.advance(0.1);
     },
     polledAt(moveMouse),
     9.9,
     10.1,
     {movementWatch, scanStarted},
     {movementWatch, scanStarted, movementLine}},
    // An entry request this soon after a recognition enters at once.
    {"instant_entry",
     recognisedInAWatch,
     after(tap, 0),
     0.65,
     0.75,
     {tapEntry, "ya te había reconocido (hace 0.65 s): entra al instante"},
     {tapEntry}},
    // A watch scan without an entry request ends after eight seconds.
    {"watch",
     [](LockControllerTest& t) {
         lockedBetweenTicks(t);
         t.pointerOverLumbrel();
         t.trackpadTap();
     },
     justWait(),
     7.95,
     8.05,
     {},
     {"sin acción de entrar: cámara apagada"}},
    // The cursor has moved when it went further than half a point between two ticks.
    {"cursor_threshold",
     [](LockControllerTest& t) {
         t.lock();
         t.advance(1.0);
     },
     [](LockControllerTest& t, double points) {
         t.desktop.pointer->x += points;
         t.untrackedInput();
         t.advance(0.1);
         return t.decisions();
     },
     0.45,
     0.55,
     {untrackedClickEntry, scanStarted},
     {movementWatch, scanStarted, movementLine}},

    // Scans ----------------------------------------------------------------------------------
    // At most one reading line every half second.
    {"reading_line",
     [](LockControllerTest& t) {
         t.entryScan();
         t.read(LockControllerTest::mismatch());
     },
     [](LockControllerTest& t, double seconds) {
         t.advance(seconds);
         t.read(LockControllerTest::mismatch());
         return t.lines();
     },
     0.49,
     0.51,
     {},
     {mismatchLine}},
    // The first face declares user activity again only if the last declaration (the movement
    // watch's) is older than this.
    {"activity_redeclaration",
     [](LockControllerTest& t) { t.watchScan(); },
     [](LockControllerTest& t, double seconds) {
         t.advance(seconds - 0.01);
         t.read(LockControllerTest::mismatch());
         return Lines{"declaraciones: " + std::to_string(t.state.declarations())};
     },
     2.95,
     3.05,
     {"declaraciones: 1"},
     {"declaraciones: 2"}},
    // A recognition in a watch is shown this long without another.
    {"recognition_display",
     recognisedInAWatch,
     [](LockControllerTest& t, double seconds) {
         t.advance(seconds);
         return Lines{glyphName(t.hud().state.get())};
     },
     1.15,
     1.25,
     {"success"},
     {"scanning"}},
    // A match waiting for a blink gets this much more time once; the extension starts on a tick.
    {"blink_extension",
     [](LockControllerTest& t) {
         t.prefs.setRequireBlink(true);
         tapEntryBetweenTicks(t);
         t.read({LockControllerTest::face(), LockControllerTest::face()});
         t.advance(5.05);
     },
     justWait(),
     2.95,
     3.15,
     {},
     {"no reconocido"}},
    // After a scan that saw nobody, requests wait this long.
    {"empty_scan_cooldown",
     scanEndingAfter(LockControllerTest::nobody()),
     after(tap, 0),
     0.95,
     1.05,
     {"toque ignorada: pausa tras el último escaneo"},
     {tapEntry, scanStarted}},
    // After a scan that saw a face it did not recognise, this long.
    {"failure_cooldown",
     scanEndingAfter(LockControllerTest::mismatch()),
     after(tap, 0),
     2.45,
     2.55,
     {"toque ignorada: pausa tras el último escaneo"},
     {tapEntry, scanStarted}},
    // The overlay closes this long after the password was handed to the typing.
    {"overlay_after_typing",
     typedAfterAKey,
     [](LockControllerTest& t, double seconds) {
         t.advance(seconds);
         return overlayOpen(t);
     },
     1.05,
     1.15,
     {"abierto"},
     {"cerrado"}},
    // The overlay that says what is missing closes after two seconds.
    {"overlay_without_a_password",
     [](LockControllerTest& t) {
         t.vault.markStale();
         typedAfterAKey(t);
     },
     [](LockControllerTest& t, double seconds) {
         t.advance(seconds);
         return overlayOpen(t);
     },
     1.95,
     2.05,
     {"abierto"},
     {"cerrado"}},
    // Whether the typing unlocked is checked ten seconds after it.
    {"typing_check",
     [](LockControllerTest& t) {
         typedAfterAKey(t);
         t.advance(0.1);
     },
     [](LockControllerTest& t, double seconds) {
         t.advance(seconds - 0.1);
         return t.decisions();
     },
     9.95,
     10.05,
     {},
     {refusedTyping}},
    // The unlock line names the time since the typing if it is this recent.
    {"unlock_line",
     [](LockControllerTest& t) {
         typedAfterAKey(t);
         t.advance(0.1);
     },
     [](LockControllerTest& t, double seconds) {
         t.advance(seconds - 0.1);
         t.unlock();
         return t.decisions();
     },
     14.9,
     15.1,
     {refusedTyping, "Ordenador desbloqueado (14.9 s después de escribir la contraseña)"},
     {refusedTyping, "Ordenador desbloqueado"}},
    // A hand unlock this soon after a failed scan learns its closest view.
    {"learning",
     scanEndingAfter(LockControllerTest::face(0.05f)),
     [](LockControllerTest& t, double seconds) {
         t.advance(seconds);
         t.unlock();
         return t.decisions();
     },
     59.95,
     60.05,
     {"Ordenador desbloqueado", "aprendida una vista nueva (diferencia 0.050)"},
     {"Ordenador desbloqueado"}},
};

INSTANTIATE_TEST_SUITE_P(Windows, TimeWindowTest,
                         ::testing::Combine(::testing::ValuesIn(windows), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_inside" : "_outside");
                         });

// The blink extension starts on a tick, and only ticks look at it, so half a tick either side
// of its end cannot be told apart by what happens: its length is read from the deadline.
TEST_F(LockControllerTest, TheBlinkExtensionGivesThreeSecondsFromTheTickThatGrantsIt) {
    prefs.setRequireBlink(true);
    start();
    entryScan();
    read({face(), face()});
    const char* const extended = "coincide, esperando el parpadeo: 3 s más";
    for (int step = 0; step < 1000 && !log.contains(extended); ++step) dispatcher.runNext();
    ASSERT_TRUE(log.contains(extended));
    EXPECT_NEAR(c().scanState().intentDeadline - now(), 3.0, 1e-6);
}

}  // namespace
}  // namespace ojovela::test
