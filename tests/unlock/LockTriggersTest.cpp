// The lock controller's lock state and the activity that leads to scans.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "LockControllerFixture.h"

namespace ojovela::test {
namespace {

TEST_F(LockControllerTest, StartListensEverywhereAndSaysWhatItHas) {
    start();
    const auto keys = KeyMap::build(sim::SimKeyboardLayout::usLike()).size();
    EXPECT_EQ(startLog,
              (Lines{"teclado: " + std::to_string(keys) + " caracteres con tecla",
                     "entradas: 2 de 2 escuchas activas", "trackpad: 1 dispositivo(s) escuchados",
                     "Ojovela iniciado: registrado = true, accesibilidad = true, "
                     "cámara = true",
                     "llavero: contraseña leída, válida"}));
    EXPECT_EQ(activity.reasons, Lines{"Ojovela atento a la pantalla de bloqueo"});
    EXPECT_EQ(activity.held(), 1);
    EXPECT_EQ(session.observers(), 1);
    EXPECT_EQ(layouts.observers(), 1);
    EXPECT_EQ(taps.liveTaps(), 2);
    EXPECT_EQ(trackpad.starts(), 1);
    EXPECT_TRUE(vault.cachedPassword().has_value());
    EXPECT_FALSE(c().state().isLocked);

    // The tick follows the session without any notification.
    state.setScreenLocked(true);
    advance(0.1);
    EXPECT_TRUE(c().state().isLocked);
}

struct StartCase {
    bool enrolled, trusted;
    CameraAuthorization camera;
    const char* line;
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.line; }
};

class StartLineTest : public LockControllerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartLineTest, NamesEachMissingPieceInItsPlace) {
    if (!GetParam().enrolled) store.reset();
    poster.setTrusted(GetParam().trusted);
    capture.authorization(GetParam().camera);
    start();
    EXPECT_EQ(startLog.at(3), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Start, StartLineTest,
    ::testing::Values(
        StartCase{true, false, CameraAuthorization::authorized,
                  "Ojovela iniciado: registrado = true, accesibilidad = false, cámara = true"},
        StartCase{false, true, CameraAuthorization::denied,
                  "Ojovela iniciado: registrado = false, accesibilidad = true, cámara = false"},
        StartCase{true, true, CameraAuthorization::notDetermined,
                  "Ojovela iniciado: registrado = true, accesibilidad = true, cámara = false"}));

TEST_F(LockControllerTest, EachTransitionRunsOnceWhicheverSeesItFirst) {
    start();
    state.setSessionKeyDownCounter(17);
    lock();
    EXPECT_EQ(lines(), Lines{"Ordenador bloqueado"});
    EXPECT_EQ(lockCalls, 1);
    EXPECT_EQ(c().scanState().keyBaseline, 17u);
    EXPECT_EQ(c().state().lockedAt, now());
    EXPECT_EQ(c().state().lastInputCheck, now());

    // A repeated notification and the ticks change nothing.
    session.send(SessionEvent::screenLocked);
    advance(0.3);
    EXPECT_EQ(lines(), Lines{});
    EXPECT_EQ(lockCalls, 1);

    // The poll sees the unlock before the notification; the late notification does nothing.
    unlock(false);
    advance(0.1);
    EXPECT_EQ(lines(), Lines{"Ordenador desbloqueado"});
    EXPECT_FALSE(c().state().isLocked);
    EXPECT_NEAR(now() - c().state().lastUnlockAt, 0.01, 1e-5);
    session.send(SessionEvent::screenUnlocked);
    dispatcher.runUntilIdle();
    EXPECT_EQ(lines(), Lines{});

    // And a lock the poll sees alone.
    state.setScreenLocked(true);
    advance(0.1);
    EXPECT_EQ(lines(), Lines{"Ordenador bloqueado"});
    EXPECT_EQ(lockCalls, 2);
}

TEST_F(LockControllerTest, AKeyRightAfterTheLockIsTheLockShortcutsTail) {
    start();
    lock();
    lines();
    const Date locked = now();

    advance(0.3);
    pressKey();
    advance(0.4);
    EXPECT_EQ(lines(), Lines{});
    EXPECT_FALSE(c().scanState().scanning);

    pressKey();  // 0.7 s after the lock
    advance(0.1);
    EXPECT_EQ(lines(), (Lines{"actividad con el ordenador bloqueado: tecla", scanStarted}));
    EXPECT_TRUE(c().scanState().scanning);
    EXPECT_TRUE(c().scanState().wantsUnlock);
    EXPECT_NEAR(c().scanState().intentDeadline - locked, 0.79 + 5, 1e-5);
    // The overlay grows on the lock screen.
    ASSERT_EQ(overlay.panels().size(), 1u);
    EXPECT_TRUE(lockScreen.lifts(overlay.panels()[0]->windowNumber()));
    EXPECT_EQ(lockScreen.calls.back(), "attach 1");
}

TEST_F(LockControllerTest, MovingTheMouseWatchesAndSaysSoEveryTenSeconds) {
    start();
    lock();
    lines();
    advance(0.7);
    for (int i = 0; i < 300; ++i) {  // 30 s of movement
        moveMouse();
        advance(0.1);
    }
    EXPECT_EQ(lines(), (Lines{"reconociendo sin entrar (movimiento)", scanStarted, movementLine,
                              movementLine, movementLine}));
    EXPECT_TRUE(c().scanState().scanning);
    EXPECT_FALSE(c().scanState().wantsUnlock);
    EXPECT_EQ(c().scanState().scanID, 1);
    EXPECT_EQ(state.declarations(), 1);

    // Once the mouse rests, the watch ends 8 s after the last movement.
    advance(7.8);
    EXPECT_TRUE(c().scanState().scanning);
    advance(0.3);
    EXPECT_EQ(lines(), Lines{"sin acción de entrar: cámara apagada"});
    EXPECT_FALSE(c().scanState().scanning);
    EXPECT_EQ(finishedScans, 1);
    advance(0.4);
    EXPECT_FALSE(panelVisible());
}

TEST_F(LockControllerTest, AKeyDuringAWatchTurnsTheSameScanIntoAnEntry) {
    start();
    lock();
    lines();
    advance(0.7);
    moveMouse();
    advance(1.0);
    pressKey();
    advance(0.1);
    EXPECT_EQ(lines(), (Lines{"reconociendo sin entrar (movimiento)", scanStarted, movementLine,
                              "actividad con el ordenador bloqueado: tecla"}));
    EXPECT_EQ(c().scanState().scanID, 1);
    EXPECT_TRUE(c().scanState().wantsUnlock);
    EXPECT_EQ(finishedScans, 0);
    EXPECT_EQ(overlay.panels().size(), 1u);
}

TEST_F(LockControllerTest, RequestsDuringACooldownAreLoggedOnceAndDropped) {
    start();
    lock();
    advance(0.7);
    pressKey();
    advance(0.1);
    read(mismatch());
    advance(5.1);  // the entry window ends with a face that never matched
    lines();
    EXPECT_FALSE(c().scanState().scanning);
    EXPECT_NEAR(c().scanState().cooldownUntil - c().scanState().failedAt, 2.5, 1e-5);

    for (int i = 0; i < 3; ++i) {
        pressKey();
        advance(0.5);
    }
    moveMouse();  // a watch is dropped silently
    advance(0.5);
    EXPECT_EQ(lines(), (Lines{"actividad ignorada: pausa tras el último escaneo", movementLine}));
    EXPECT_EQ(c().scanState().scanID, 1);

    advance(0.5);
    pressKey();
    advance(0.1);
    EXPECT_EQ(lines(), (Lines{"actividad con el ordenador bloqueado: tecla", scanStarted}));
    EXPECT_EQ(c().scanState().scanID, 2);
}

struct LidCase {
    const char* name;
    bool sleepNotified;  // else only the tick sees the closed lid and the dark display
    Lines closing;

    friend void PrintTo(const LidCase& c, std::ostream* os) { *os << c.name; }
};

class LidTest : public LockControllerTest, public ::testing::WithParamInterface<LidCase> {};

TEST_P(LidTest, OpeningTheLidAsksToGetIn) {
    start();
    lock();
    lines();
    advance(1.0);
    if (GetParam().sleepNotified) {
        displaySleeps(true);
    } else {
        state.setLidClosed(true);
        state.setDisplayAsleep(true);
        advance(0.1);
    }
    EXPECT_EQ(lines(), GetParam().closing);
    EXPECT_TRUE(c().state().lidWasClosed);

    advance(3.0);
    displayWakes(false);
    EXPECT_EQ(lines(),
              (Lines{"pantalla encendida (bloqueado = true)",
                     "pantalla encendida con el ordenador bloqueado: tapa abierta", scanStarted}));
    EXPECT_FALSE(c().state().lidWasClosed);
    EXPECT_TRUE(c().scanState().wantsUnlock);
}

INSTANTIATE_TEST_SUITE_P(Lid, LidTest,
                         ::testing::Values(LidCase{"notified", true, {"pantalla apagada"}},
                                           LidCase{"polled", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockControllerTest, AWakeWithTheLidStillClosedOnlyWatches) {
    start();
    lock();
    displaySleeps(true);
    advance(2.0);
    lines();
    displayWakes(true);  // an external display turned on
    EXPECT_EQ(lines(), (Lines{"pantalla encendida (bloqueado = true)",
                              "reconociendo sin entrar (pantalla encendida)", scanStarted}));
    EXPECT_FALSE(c().scanState().wantsUnlock);
    EXPECT_TRUE(c().state().lidWasClosed);
}

TEST_F(LockControllerTest, InputWhileTheDisplaySleepsNeverScans) {
    start();
    lock();
    advance(1.0);
    displaySleeps(false);
    lines();
    pressKey();
    advance(0.1);
    moveMouse();
    advance(29.9);
    pressKey();
    advance(30.1);
    EXPECT_EQ(lines(), Lines{"actividad ignorada: pantalla apagada"});
    pressKey();  // a minute after the first
    advance(0.1);
    EXPECT_EQ(lines(), Lines{"actividad ignorada: pantalla apagada"});
    EXPECT_EQ(c().scanState().scanID, 0);
    EXPECT_TRUE(overlay.panels().empty());
}

struct WakeCase {
    const char* name;
    bool locked;
    std::function<void(LockControllerTest&)> beforeWake;
    Lines expected;
    bool entry;

    friend void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }
};

class WakeTest : public LockControllerTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WakeTest, TheDisplayTurningOnWatchesAndHandlesFreshInput) {
    start();
    if (GetParam().locked) lock();
    advance(1.0);
    displaySleeps(false);
    advance(5.0);
    GetParam().beforeWake(*this);
    advance(1.0);
    lines();
    displayWakes();
    EXPECT_EQ(lines(), GetParam().expected);
    EXPECT_EQ(c().scanState().wantsUnlock, GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(
    Wake, WakeTest,
    ::testing::Values(WakeCase{"unlocked",
                               false,
                               [](LockControllerTest&) {},
                               {"pantalla encendida (bloqueado = false)"},
                               false},
                      WakeCase{"nothing pressed",
                               true,
                               [](LockControllerTest&) {},
                               {"pantalla encendida (bloqueado = true)",
                                "reconociendo sin entrar (pantalla encendida)", scanStarted},
                               false},
                      // The key that woke the display, seen by the dark poll and again at the wake.
                      WakeCase{"key just before",
                               true,
                               [](LockControllerTest& t) { t.pressKey(); },
                               {"pantalla encendida (bloqueado = true)",
                                "reconociendo sin entrar (pantalla encendida)", scanStarted,
                                "pantalla encendida con el ordenador bloqueado: tecla"},
                               true},
                      WakeCase{"key too long before",
                               true,
                               [](LockControllerTest& t) {
                                   t.pressKey();
                                   t.advance(0.6);
                               },
                               {"pantalla encendida (bloqueado = true)",
                                "reconociendo sin entrar (pantalla encendida)", scanStarted},
                               false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

TEST_F(LockControllerTest, TheDisplaySleepingEndsAScan) {
    start();
    lock();
    advance(0.7);
    pressKey();
    advance(0.1);
    lines();
    displaySleeps(false);
    EXPECT_EQ(lines(), Lines{"pantalla apagada"});
    EXPECT_FALSE(c().scanState().scanning);
    EXPECT_FALSE(c().state().lidWasClosed);
    EXPECT_EQ(finishedScans, 1);
    advance(0.4);
    EXPECT_FALSE(panelVisible());
}

// Each source of activity on the locked screen, 0.7 s after the lock.
struct SourceCase {
    const char* name;
    std::function<void(LockControllerTest&)> act;
    Lines expected;
    bool entry;

    friend void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }
};

class ActivitySourceTest : public LockControllerTest,
                           public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ActivitySourceTest, LeadsToAnEntryOrAWatch) {
    start();
    lock();
    lines();
    advance(0.7);
    GetParam().act(*this);
    advance(0.3);
    EXPECT_EQ(lines(), GetParam().expected);
    EXPECT_TRUE(c().scanState().scanning);
    EXPECT_EQ(c().scanState().wantsUnlock, GetParam().entry);
}

const char* const lumbrelWatch = "reconociendo sin entrar (control de Lumbrel)";

INSTANTIATE_TEST_SUITE_P(
    Sources, ActivitySourceTest,
    ::testing::Values(
        SourceCase{"key",
                   [](LockControllerTest& t) { t.pressKey(); },
                   {"actividad con el ordenador bloqueado: tecla", scanStarted},
                   true},
        SourceCase{"key_seen_only_by_its_age",
                   [](LockControllerTest& t) { t.dateInput(InputEventType::keyDown); },
                   {"actividad con el ordenador bloqueado: tecla", scanStarted},
                   true},
        SourceCase{"click",
                   [](LockControllerTest& t) { t.click(otherPid); },
                   {"actividad con el ordenador bloqueado: clic", scanStarted},
                   true},
        SourceCase{"click_on_lumbrel",
                   [](LockControllerTest& t) { t.click(lumbrelPid); },
                   {lumbrelWatch, scanStarted,
                    "actividad: clic en un control de Lumbrel (reconoce, no entra)"},
                   false},
        SourceCase{"untracked_click",
                   [](LockControllerTest& t) { t.untrackedInput(); },
                   {"actividad con el ordenador bloqueado: clic del ratón", scanStarted},
                   true},
        SourceCase{"untracked_click_over_lumbrel",
                   [](LockControllerTest& t) {
                       t.pointerOverLumbrel();
                       t.untrackedInput();
                   },
                   {lumbrelWatch, scanStarted,
                    "actividad: clic en un control de Lumbrel (reconoce, no entra)"},
                   false},
        SourceCase{"media_key",
                   [](LockControllerTest& t) { t.mediaKey(); },
                   {"reconociendo sin entrar (tecla de volumen, brillo o música)", scanStarted,
                    "actividad: tecla de volumen, brillo o música (reconoce, no entra)"},
                   false},
        SourceCase{"mouse_movement",
                   [](LockControllerTest& t) { t.moveMouse(); },
                   {"reconociendo sin entrar (movimiento)", scanStarted, movementLine},
                   false},
        SourceCase{"finger_resting_on_the_trackpad",
                   [](LockControllerTest& t) {
                       t.trackpad.frame({{4, 0.5f, 0.5f}}, 1.0);
                       t.untrackedInput();
                   },
                   {"reconociendo sin entrar (movimiento)", scanStarted, movementLine},
                   false},
        SourceCase{"our_own_activity_declaration",
                   [](LockControllerTest& t) {
                       t.probes.declareUserActivity();
                       t.untrackedInput();
                   },
                   {"reconociendo sin entrar (movimiento)", scanStarted, movementLine},
                   false},
        SourceCase{"trackpad_tap",
                   [](LockControllerTest& t) { t.trackpadTap(); },
                   {"toque con el ordenador bloqueado: toque o clic en el trackpad", scanStarted},
                   true},
        SourceCase{
            "trackpad_tap_on_lumbrel",
            [](LockControllerTest& t) {
                t.pointerOverLumbrel();
                t.trackpadTap();
            },
            {lumbrelWatch, scanStarted, "toque sobre un control de Lumbrel (reconoce, no entra)"},
            false},
        SourceCase{"three_fingers_up",
                   [](LockControllerTest& t) { t.swipeUp(); },
                   {"gesto con el ordenador bloqueado: tres dedos hacia arriba", scanStarted},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockControllerTest, GesturesOnAnUnlockedMacStartNothing) {
    start();
    swipeUp();
    trackpadTap();
    EXPECT_EQ(lines(),
              Lines{"gesto de tres dedos hacia arriba (Ordenador desbloqueado: nada que hacer)"});
    EXPECT_EQ(c().scanState().scanID, 0);
}

TEST_F(LockControllerTest, EachMediaKeyPressIsLoggedOnce) {
    start();
    lock();
    lines();
    advance(0.7);
    mediaKey(1);
    advance(1.07);
    mediaKey(1);  // just before a poll, so that two polls see it
    advance(1.0);
    EXPECT_EQ(lines(),
              (Lines{"reconociendo sin entrar (tecla de volumen, brillo o música)", scanStarted,
                     "actividad: tecla de volumen, brillo o música (reconoce, no entra)",
                     "actividad: tecla de volumen, brillo o música (reconoce, no entra)"}));
    EXPECT_EQ(c().scanState().scanID, 1);
}

TEST_F(LockControllerTest, ALumbrelClickRecognisesButNeverTypes) {
    start();
    lock();
    advance(0.7);
    click(lumbrelPid);
    advance(0.29);
    read({face(), face()});
    lines();
    EXPECT_EQ(hud().state.get(), GlyphState::success);
    EXPECT_EQ(hud().label.get(), "Toca para entrar");
    advance(10.0);
    EXPECT_TRUE(poster.events().empty());
    EXPECT_FALSE(c().scanState().scanning);
}

struct TriggerRefusal {
    const char* name;
    std::function<void(LockControllerTest&)> setUp;
    const char* refusal;

    friend void PrintTo(const TriggerRefusal& c, std::ostream* os) { *os << c.name; }
};

class RefusedScanTest : public LockControllerTest,
                        public ::testing::WithParamInterface<TriggerRefusal> {};

TEST_P(RefusedScanTest, DropsTheEntryAndWatchesSilently) {
    GetParam().setUp(*this);
    start();
    lock();
    lines();
    advance(0.7);
    pressKey();
    advance(0.1);
    EXPECT_EQ(lines(), (Lines{"actividad con el ordenador bloqueado: tecla", GetParam().refusal}));
    EXPECT_FALSE(c().scanState().wantsUnlock);
    advance(0.5);  // input within 0.4 s of a key press counts as that key
    moveMouse();
    advance(0.1);
    EXPECT_EQ(lines(), Lines{movementLine});
    EXPECT_EQ(c().scanState().scanID, 0);
    EXPECT_TRUE(overlay.panels().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedScanTest,
    ::testing::Values(
        TriggerRefusal{"unlocking_off",
                       [](LockControllerTest& t) { t.prefs.setUnlockEnabled(false); },
                       "escaneo omitido: bloqueado = true, desbloqueo activado = false"},
        TriggerRefusal{"nobody_enrolled", [](LockControllerTest& t) { t.store.reset(); },
                       "escaneo omitido: no hay cara registrada"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockControllerTest, StartingWhileLockedKeepsThisLockAsItFindsIt) {
    state.setSessionKeyDownCounter(5);
    start(true);
    EXPECT_TRUE(c().state().isLocked);
    EXPECT_EQ(lockCalls, 0);
    EXPECT_EQ(c().scanState().keyBaseline, 0u);
    for (const auto& line : startLog) {
        EXPECT_NE(line, "Ordenador bloqueado");
        EXPECT_EQ(line.rfind("llavero", 0), std::string::npos) << "the vault was loaded";
    }
    EXPECT_FALSE(vault.cachedPassword().has_value());

    pressKey();
    advance(0.1);
    read({face(), face()});
    EXPECT_EQ(lines(), (Lines{"actividad con el ordenador bloqueado: tecla", scanStarted,
                              "lectura: cara = true, diferencia = 0.000 / 0.100, atención = true "
                              "[yaw 0.00 pitch 0.00 giro 0.00 ojos 0.30/0.30]",
                              "reconocido en 0.01 s"}));
    EXPECT_EQ(hud().label.get(), "Guarda tu contraseña en Ajustes");
    advance(1.9);
    EXPECT_TRUE(overlay.panels().back()->visible());
    advance(0.6);
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(poster.events().empty());

    unlock();
    EXPECT_EQ(lines(), (Lines{"Ordenador desbloqueado", "llavero: contraseña leída, válida"}));
    EXPECT_TRUE(vault.cachedPassword().has_value());
}

TEST_F(LockControllerTest, TheUnlockStopsTheScanAndLaterReleasesTheLockScreenOverlay) {
    start();
    lock();
    advance(0.7);
    pressKey();
    advance(0.1);
    lines();
    EXPECT_EQ(lockScreen.calls, (std::vector<std::string>{"attach 1"}));
    unlock();
    EXPECT_EQ(lines(), Lines{"Ordenador desbloqueado"});
    EXPECT_FALSE(c().scanState().scanning);
    EXPECT_EQ(finishedScans, 1);
    advance(0.45);
    EXPECT_FALSE(panelVisible());
    EXPECT_EQ(lockScreen.calls.size(), 1u);
    advance(0.1);
    EXPECT_EQ(lockScreen.calls.back(), "release");
    EXPECT_FALSE(lockScreen.liftsAny());

    // Locked again before the clean-up: the panel stays lifted, nothing is released.
    lock();
    advance(0.7);
    pressKey();
    advance(0.1);
    state.setScreenLocked(false);
    session.send(SessionEvent::screenUnlocked);
    dispatcher.runUntilIdle();
    lock();
    advance(1.0);
    EXPECT_EQ(lockScreen.calls, (std::vector<std::string>{"attach 1", "release", "attach 2"}));
    EXPECT_TRUE(lockScreen.lifts(2));
}

}  // namespace
}  // namespace ojovela::test
