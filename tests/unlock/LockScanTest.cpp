// The lock controller's scans: readings, the decision, typing and its check, learning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "LockControllerFixture.h"

namespace ojovela::test {
namespace {

const char* const readingLine =
    "lectura: cara = true, diferencia = 0.000 / 0.100, atención = true "
    "[yaw 0.00 pitch 0.00 giro 0.00 ojos 0.30/0.30]";
// Nine characters, the one key the user pressed on the lock screen cleared first.
const char* const firstTyping =
    "contraseña escrita con teclas reales en 158 ms (9 caracteres, 0 sin tecla, 1 borradas "
    "antes)";
const char* const entryLine = "actividad con el ordenador bloqueado: tecla";

std::string caseName(const char* name) {
    return name;
}

// --- Streak and attention ------------------------------------------------------------------

struct StreakCase {
    const char* name;
    bool requireAttention;
    std::vector<Reading> readings;
    bool recognised;

    friend void PrintTo(const StreakCase& c, std::ostream* os) { *os << c.name; }
};

class StreakTest : public LockControllerTest, public ::testing::WithParamInterface<StreakCase> {};

TEST_P(StreakTest, TwoQualifyingReadingsInARowRecognise) {
    prefs.setRequireAttention(GetParam().requireAttention);
    start();
    entryScan();
    for (const auto& reading : GetParam().readings) read(reading);
    advance(0.1);
    EXPECT_EQ(log.contains("reconocido en"), GetParam().recognised);
    EXPECT_EQ(typed(), GetParam().recognised ? u"clave2027" : u"");
    EXPECT_EQ(c().scanState().scanning, !GetParam().recognised);
}

INSTANTIATE_TEST_SUITE_P(
    Streaks, StreakTest,
    ::testing::Values(
        StreakCase{
            "two_matches", true, {LockControllerTest::face(), LockControllerTest::face()}, true},
        StreakCase{"a_mismatch_resets",
                   true,
                   {LockControllerTest::face(), LockControllerTest::mismatch(),
                    LockControllerTest::face()},
                   false},
        StreakCase{
            "no_face_between_keeps_it",
            true,
            {LockControllerTest::face(), LockControllerTest::nobody(), LockControllerTest::face()},
            true},
        StreakCase{"looking_away_never_counts",
                   true,
                   {LockControllerTest::face(0, false), LockControllerTest::face(0, false)},
                   false},
        StreakCase{"looking_away_resets",
                   true,
                   {LockControllerTest::face(), LockControllerTest::face(0, false),
                    LockControllerTest::face()},
                   false},
        StreakCase{"looking_away_counts_when_attention_is_off",
                   false,
                   {LockControllerTest::face(0, false), LockControllerTest::face(0, false)},
                   true}),
    [](const auto& info) { return caseName(info.param.name); });

TEST_F(LockControllerTest, ReadingLinesAreRateLimitedAndShowMissingDistances) {
    start();
    entryScan();
    Reading noPrint = face();
    noPrint.distance.reset();
    noPrint.print.reset();
    noPrint.match = false;
    read({nobody(), face(0.3f)});
    advance(0.3);
    read(face(0.3f));
    advance(0.21);
    read(noPrint);
    EXPECT_EQ(lines(), (Lines{"lectura: cara = false, diferencia = — / 0.100, atención = false []",
                              "lectura: cara = true, diferencia = — / 0.100, atención = true "
                              "[yaw 0.00 pitch 0.00 giro 0.00 ojos 0.30/0.30]"}));
}

// --- Blink ---------------------------------------------------------------------------------

class BlinkTest : public LockControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BlinkTest, AMatchWaitsOnceForABlink) {
    const bool blinks = GetParam();
    prefs.setRequireBlink(true);
    start();
    entryScan();
    read({face(), face()});
    EXPECT_EQ(lines(), Lines{readingLine});
    EXPECT_TRUE(c().scanState().waitingForBlink);
    EXPECT_EQ(hud().label.get(), "Parpadea");

    advance(5.1);
    EXPECT_EQ(lines(), Lines{"coincide, esperando el parpadeo: 3 s más"});
    EXPECT_TRUE(c().scanState().scanning);
    if (blinks) {
        advance(1.0);
        read(face(0, true, true));
        advance(0.1);
        EXPECT_EQ(lines(), (Lines{readingLine, "reconocido en 6.11 s", firstTyping}));
        EXPECT_EQ(typed(), u"clave2027");
    } else {
        advance(2.8);
        EXPECT_TRUE(c().scanState().scanning);
        advance(0.3);
        EXPECT_EQ(lines(), Lines{"no reconocido"});
        EXPECT_TRUE(hud().failed.get());
        EXPECT_TRUE(poster.events().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Blink, BlinkTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "blinks_in_the_extension" : "never_blinks");
});

// --- Failures ------------------------------------------------------------------------------

TEST_F(LockControllerTest, NobodyInFrontEndsTheEntryWindowQuietly) {
    start();
    entryScan();
    read(nobody());
    advance(4.8);
    EXPECT_TRUE(c().scanState().scanning);
    lines();
    advance(0.3);
    EXPECT_EQ(lines(), Lines{"nadie delante de la cámara: escaneo terminado"});
    EXPECT_FALSE(c().scanState().scanning);
    EXPECT_EQ(finishedScans, 1);
    EXPECT_FALSE(hud().failed.get());
    EXPECT_FALSE(c().scanState().nearMiss.has_value());
    EXPECT_TRUE(c().scanState().failedAt.isDistantPast());
    EXPECT_NEAR(c().scanState().cooldownUntil - c().scanState().intentDeadline, 1.05, 0.051);
    advance(0.4);
    EXPECT_FALSE(panelVisible());
}

// A camera or engine that starts slowly (models still loading at the key press) does not eat
// the user's entry window; a camera that never delivers still ends the scan.
struct SlowStartCase {
    const char* name;
    double firstReadingAfter;  // seconds after the key press; negative: no reading at all
    bool matches;
    double endsAfter;  // when the scan ends, seconds after the key press
    const char* decision;

    friend void PrintTo(const SlowStartCase& c, std::ostream* os) { *os << c.name; }
};

class SlowStartTest : public LockControllerTest,
                      public ::testing::WithParamInterface<SlowStartCase> {};

TEST_P(SlowStartTest, TheEntryWindowRunsFromTheFirstReading) {
    const auto& param = GetParam();
    start();
    entryScan();
    const Date pressed = now();
    // Two readings 0.1 s apart, and a look just before and just after the scan should end.
    std::vector<std::pair<double, std::function<void()>>> events = {
        {param.endsAfter - 0.15,
         [&] {
             EXPECT_TRUE(c().scanState().scanning) << "ended early";
             EXPECT_FALSE(log.contains(param.decision));
         }},
        {param.endsAfter + 0.15, [&] {
             EXPECT_FALSE(c().scanState().scanning) << "still scanning";
             EXPECT_TRUE(log.contains(param.decision)) << param.decision;
         }}};
    if (param.firstReadingAfter >= 0) {
        const Reading reading = param.matches ? face() : face(0.3f);
        events.push_back({param.firstReadingAfter, [&, reading] { read(reading); }});
        events.push_back({param.firstReadingAfter + 0.1, [&, reading] { read(reading); }});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, event] : events) {
        dispatcher.advance(pressed + at - now());
        event();
    }
    EXPECT_EQ(typed(), param.matches ? u"clave2027" : u"");
}

INSTANTIATE_TEST_SUITE_P(
    Starts, SlowStartTest,
    ::testing::Values(
        // A first reading within the allowance leaves the five seconds as they are.
        SlowStartCase{"prompt_start_keeps_the_window", 0.5, false, 5.0, "no reconocido"},
        // The reading that came at 5.1 s once failed a matching face after one reading.
        SlowStartCase{"late_start_still_recognises", 5.1, true, 5.2, "reconocido en"},
        SlowStartCase{"late_start_gets_its_window", 6.0, false, 10.0, "no reconocido"},
        SlowStartCase{"no_reading_waits_to_the_limit", -1, false, 10.0,
                      "nadie delante de la cámara: escaneo terminado"}),
    [](const auto& info) { return caseName(info.param.name); });

TEST_F(LockControllerTest, AFaceThatNeverMatchesFailsWithAShake) {
    start();
    std::vector<Animation> shakes;
    auto connection = hud().shakes.changed.connect(
        [&](double, const Animation& animation) { shakes.push_back(animation); });
    entryScan();
    read({face(0.3f), face(0.11f)});
    advance(5.1);
    EXPECT_EQ(decisions(), Lines{"no reconocido"});
    EXPECT_EQ(finishedScans, 1);
    EXPECT_EQ(hud().state.get(), GlyphState::failure);
    EXPECT_TRUE(hud().failed.get());
    EXPECT_EQ(shakes, std::vector<Animation>{Animation::linear(0.55)});
    EXPECT_NEAR(c().scanState().cooldownUntil - c().scanState().failedAt, 2.5, 1e-5);
    ASSERT_TRUE(c().scanState().nearMiss.has_value());
    EXPECT_EQ(c().scanState().nearMiss->distance, 0.11f);

    const Date failed = c().scanState().failedAt;
    dispatcher.advance(failed + 0.59 - now());
    EXPECT_EQ(hud().state.get(), GlyphState::failure);
    dispatcher.advance(0.02);
    EXPECT_EQ(hud().state.get(), GlyphState::idle);
    dispatcher.advance(failed + 1.59 - now());
    EXPECT_TRUE(hud().expanded.get());
    dispatcher.advance(0.02);
    EXPECT_FALSE(hud().expanded.get());
    dispatcher.advance(0.4);
    EXPECT_FALSE(panelVisible());
}

// --- Recognition in a watch ----------------------------------------------------------------

TEST_F(LockControllerTest, AWatchShowsTheRecognitionWhileTheFaceKeepsMatching) {
    start();
    watchScan();
    read({face(), face()});
    EXPECT_EQ(decisions(), Lines{"reconocido en 0.01 s (esperando una acción para entrar)"});
    EXPECT_EQ(hud().state.get(), GlyphState::success);
    EXPECT_EQ(hud().label.get(), "Toca para entrar");

    // Matching readings keep it shown.
    for (int i = 0; i < 20; ++i) {
        advance(0.1);
        read(face());
    }
    EXPECT_EQ(decisions(), Lines{});
    EXPECT_EQ(hud().state.get(), GlyphState::success);

    // Without them it is withdrawn after 1.2 s, and the next match recognises anew.
    advance(1.1);
    EXPECT_EQ(hud().state.get(), GlyphState::success);
    advance(0.2);
    EXPECT_EQ(hud().state.get(), GlyphState::scanning);
    EXPECT_EQ(hud().label.get(), "");
    EXPECT_FALSE(c().scanState().recognizedAt.has_value());
    read(face());
    EXPECT_EQ(decisions(), Lines{"reconocido en 3.31 s (esperando una acción para entrar)"});
    EXPECT_EQ(hud().label.get(), "Toca para entrar");
    EXPECT_TRUE(poster.events().empty());
}

struct InstantCase {
    const char* name;
    double keyAfter;  // seconds after the recognition, when the poll sees the key
    bool instant;
    Lines afterKey;

    friend void PrintTo(const InstantCase& c, std::ostream* os) { *os << c.name; }
};

class InstantEntryTest : public LockControllerTest,
                         public ::testing::WithParamInterface<InstantCase> {};

TEST_P(InstantEntryTest, AKeySoonAfterARecognitionEntersAtOnce) {
    start();
    watchScan();
    advance(0.09);  // onto a tick
    read({face(), face()});
    lines();
    advance(GetParam().keyAfter - 0.09);
    pressKey();
    advance(0.2);
    EXPECT_EQ(lines(), GetParam().afterKey);
    if (GetParam().instant) {
        EXPECT_EQ(typed(), u"clave2027");
        return;
    }
    // Too old: the next recognition of the same scan enters.
    EXPECT_TRUE(c().scanState().scanning);
    EXPECT_TRUE(c().scanState().wantsUnlock);
    EXPECT_TRUE(poster.events().empty());
    read(face());
    advance(0.1);
    EXPECT_EQ(lines(), (Lines{readingLine, firstTyping}));
    EXPECT_EQ(typed(), u"clave2027");
    EXPECT_EQ(c().scanState().scanID, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Instant, InstantEntryTest,
    ::testing::Values(InstantCase{"half_a_second",
                                  0.5,
                                  true,
                                  {entryLine,
                                   "ya te había reconocido (hace 0.50 s): entra al instante",
                                   firstTyping}},
                      InstantCase{"one_second", 1.0, false, {entryLine}}),
    [](const auto& info) { return caseName(info.param.name); });

// --- Entering without what typing needs ----------------------------------------------------

struct MissingCase {
    const char* name;
    std::function<void(LockControllerTest&)> setUp;
    const char* label;
    Lines logged;

    friend void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }
};

class MissingSetupTest : public LockControllerTest,
                         public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingSetupTest, ARecognitionSaysWhatIsMissingAndTypesNothing) {
    GetParam().setUp(*this);
    start();
    entryScan();
    read({face(), face()});
    Lines expected = {readingLine, "reconocido en 0.01 s"};
    expected.insert(expected.end(), GetParam().logged.begin(), GetParam().logged.end());
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(hud().state.get(), GlyphState::success);
    EXPECT_EQ(hud().label.get(), GetParam().label);
    advance(1.9);
    EXPECT_TRUE(panelVisible());
    advance(0.6);
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(poster.events().empty());
    EXPECT_FALSE(c().scanState().typedAt.has_value());

    // No cooldown: the next key scans again.
    pressKey();
    advance(0.1);
    EXPECT_EQ(lines(), (Lines{entryLine, scanStarted}));
}

INSTANTIATE_TEST_SUITE_P(
    Missing, MissingSetupTest,
    ::testing::Values(MissingCase{"no_password_saved",
                                  [](LockControllerTest& t) {
                                      t.secrets.remove({PasswordVault::service, "usuario"});
                                  },
                                  "Guarda tu contraseña en Ajustes",
                                  {}},
                      MissingCase{"stale_password",
                                  [](LockControllerTest& t) { t.vault.markStale(); },
                                  "Vuelve a guardar tu contraseña en Ajustes",
                                  {}},
                      MissingCase{
                          "no_accessibility",
                          [](LockControllerTest& t) { t.poster.setTrusted(false); },
                          "Activa Accesibilidad en Ajustes",
                          {"sin permiso de Accesibilidad: no se puede escribir la contraseña"}},
                      MissingCase{"keys_cannot_reach_the_lock_screen",
                                  [](LockControllerTest& t) {
                                      t.poster.setTrusted(false);
                                      t.poster.setUntrustedReason("sesión Wayland");
                                  },
                                  "No se puede escribir aquí",
                                  {"no se puede escribir la contraseña: sesión Wayland"}}),
    [](const auto& info) { return caseName(info.param.name); });

// --- Typing ----------------------------------------------------------------------------------

TEST_F(LockControllerTest, TypingClearsTheKeysPressedSinceTheLockEvenAcrossTheCounterWrap) {
    start();
    state.setSessionKeyDownCounter(0xFFFFFFFEu);
    lock();
    advance(0.7);
    pressKey();
    advance(0.1);
    pressKey();
    advance(0.1);
    pressKey();
    EXPECT_EQ(state.sessionKeyDownCounter(), 1u);
    read({face(), face()});
    const Date decided = now();
    advance(0.019);
    EXPECT_TRUE(poster.events().empty());
    advance(0.002);
    EXPECT_EQ(decisions(),
              (Lines{"Ordenador bloqueado", entryLine, scanStarted, "reconocido en 0.11 s",
                     "contraseña escrita con teclas reales en 162 ms (9 caracteres, 0 "
                     "sin tecla, 3 borradas antes)"}));
    EXPECT_EQ(typed(), u"clave2027");
    // The synthetic presses are not the user's: the baseline moves past them.
    EXPECT_EQ(c().scanState().keyBaseline, state.sessionKeyDownCounter());
    EXPECT_EQ(c().scanState().keyBaseline, 1u + 16u);
    EXPECT_EQ(*c().scanState().typedAt, decided);
    EXPECT_EQ(c().scanState().cooldownUntil, decided + 5);
    EXPECT_TRUE(c().scanState().typedThisLock);
    advance(1.0);
    EXPECT_TRUE(panelVisible());
    advance(0.5);
    EXPECT_FALSE(panelVisible());
}

// A run as slow as xscreensaver's pace (about 9.6 s, longer than the pause after typing) is the
// only one: while it lasts and after it, its own keys, which the session counts as input, never
// start a scan or another run, although the user stays in front of the camera.
TEST_F(LockControllerTest, ALongTypingRunIsTheOnlyOneAndItsOwnKeysAreNoActivity) {
    int runs = 0;
    typePassword = [&](const SecureString&, const KeyMap&, std::int64_t, bool) {
        ++runs;
        for (int i = 0; i < 64; ++i) {
            dateInput(InputEventType::keyDown);
            state.setSessionKeyDownCounter(state.sessionKeyDownCounter() + 1);
            advance(0.15);  // the main queue keeps ticking meanwhile
        }
        return TypingOutcome::typed;
    };
    start();
    cameraShows(lookingWith(referencePrint));
    entryScan();
    advance(2.0);
    ASSERT_EQ(runs, 1);
    advance(3.0);
    EXPECT_EQ(runs, 1);
    const Lines lines = log.take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), scanStarted), 0)
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(c().scanState().typing);
}

// A lock belief without a lock screen holding the keyboard (a stale hint, a saver that does
// not lock): nothing is typed and the overlay fails. Neither the later check nor an unlock by
// hand counts a typing that did not happen.
TEST_F(LockControllerTest, WithoutALockScreenHoldingTheKeyboardNothingIsTypedAndTheOverlayFails) {
    poster.setKeyboardHeld(false);
    start();
    entryScan();
    read({face(), face()});
    advance(0.1);
    EXPECT_EQ(decisions(), (Lines{"reconocido en 0.01 s",
                                  "contraseña NO escrita: ninguna pantalla de bloqueo tiene el "
                                  "teclado, las teclas irían a otra ventana"}));
    EXPECT_TRUE(poster.events().empty());
    EXPECT_EQ(hud().state.get(), GlyphState::failure);
    EXPECT_TRUE(hud().failed.get());
    EXPECT_FALSE(c().scanState().typedAt.has_value());

    advance(10.0);
    EXPECT_EQ(lines(), Lines{});
    EXPECT_EQ(c().scanState().rejectedTypings, 0);
    EXPECT_FALSE(panelVisible());
    unlock();
    EXPECT_EQ(lines(), Lines{"Ordenador desbloqueado"});
}

// A lock screen that leaves while it is typed into, the session still locked: the run
// stopped short, so the overlay fails and there is no attempt for the later check to judge.
TEST_F(LockControllerTest, ALockScreenLostWhileTypingIsNoAttemptToJudge) {
    poster.loseLockScreenAfter(8);
    start();
    entryScan();
    read({face(), face()});
    advance(0.1);
    EXPECT_EQ(decisions(), (Lines{"reconocido en 0.01 s",
                                  "escritura de la contraseña PARADA: la pantalla de bloqueo ya "
                                  "no está delante con el teclado; no se escribe nada más"}));
    EXPECT_EQ(hud().state.get(), GlyphState::failure);
    EXPECT_FALSE(c().scanState().typedAt.has_value());
    advance(10.0);
    EXPECT_EQ(lines(), Lines{});
    EXPECT_EQ(c().scanState().rejectedTypings, 0);
}

struct RefusalCase {
    const char* name;
    bool accountStillAgrees;
    const char* verdict;

    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class RejectedTypingTest : public LockControllerTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RejectedTypingTest, TheSecondRefusalInARowChecksTheAccount) {
    start();
    entryScan();
    read({face(), face()});
    advance(0.1);
    lines();
    const int verifications = account.verifications();

    advance(10.0);
    EXPECT_EQ(lines(), Lines{"el ordenador no aceptó la contraseña (1 seguidas)"});
    EXPECT_EQ(account.verifications(), verifications);

    pressKey();
    advance(0.1);
    read({face(), face()});
    advance(0.1);
    EXPECT_EQ(decisions(),
              (Lines{entryLine, scanStarted, "reconocido en 0.01 s",
                     "contraseña escrita con teclas reales en 463 ms (ritmo lento) (9 caracteres, "
                     "0 sin tecla, 14 borradas antes, tras un intento fallido)"}));
    EXPECT_EQ(typed(), u"clave2027clave2027");

    if (!GetParam().accountStillAgrees) account.setPassword("otra-clave-31");
    advance(10.0);
    EXPECT_EQ(lines(),
              (Lines{"el ordenador no aceptó la contraseña (2 seguidas)", GetParam().verdict}));
    EXPECT_EQ(account.verifications(), verifications + 1);
    EXPECT_EQ(c().scanState().rejectedTypings, GetParam().accountStillAgrees ? 0 : 2);
    EXPECT_EQ(vault.isStale(), !GetParam().accountStillAgrees);
    EXPECT_EQ(vault.cachedPassword().has_value(), GetParam().accountStillAgrees);

    // The next recognition follows the verdict.
    pressKey();
    advance(0.1);
    read({face(), face()});
    advance(0.1);
    if (GetParam().accountStillAgrees) {
        EXPECT_EQ(typed(), u"clave2027");
    } else {
        EXPECT_EQ(hud().label.get(), "Vuelve a guardar tu contraseña en Ajustes");
        EXPECT_EQ(typed(), u"");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RejectedTypingTest,
    ::testing::Values(RefusalCase{"account_agrees", true,
                                  "la contraseña guardada sigue siendo la tuya: se sigue usando"},
                      RefusalCase{"account_changed", false,
                                  "la contraseña guardada ya no es la de tu cuenta"}),
    [](const auto& info) { return caseName(info.param.name); });

struct UnlockLineCase {
    const char* name;
    double afterTyping;
    Lines expected;

    friend void PrintTo(const UnlockLineCase& c, std::ostream* os) { *os << c.name; }
};

class UnlockLineTest : public LockControllerTest,
                       public ::testing::WithParamInterface<UnlockLineCase> {};

TEST_P(UnlockLineTest, NamesTheTypingDelayWhenItIsRecent) {
    start();
    entryScan();
    read({face(), face()});
    advance(0.1);
    lines();
    advance(GetParam().afterTyping - 0.1);
    unlock();
    advance(15.0);  // the typing check finds the unlock and says nothing more
    EXPECT_EQ(lines(), GetParam().expected);
    EXPECT_FALSE(c().scanState().typedAt.has_value());
    EXPECT_EQ(c().scanState().rejectedTypings, 0);
}

INSTANTIATE_TEST_SUITE_P(
    UnlockLines, UnlockLineTest,
    ::testing::Values(
        UnlockLineCase{"three_seconds",
                       3.2,
                       {"Ordenador desbloqueado (3.2 s después de escribir la contraseña)"}},
        UnlockLineCase{
            "twenty_seconds",
            20.0,
            {"el ordenador no aceptó la contraseña (1 seguidas)", "Ordenador desbloqueado"}}),
    [](const auto& info) { return caseName(info.param.name); });

// --- Learning --------------------------------------------------------------------------------

struct LearningCase {
    const char* name;
    std::vector<Reading> readings;
    double unlockAfter;  // seconds after the failure
    std::optional<float> learned;
    const char* line;

    friend void PrintTo(const LearningCase& c, std::ostream* os) { *os << c.name; }
};

class LearningTest : public LockControllerTest,
                     public ::testing::WithParamInterface<LearningCase> {};

TEST_P(LearningTest, AHandUnlockSoonAfterAFailureLearnsTheClosestView) {
    start();
    entryScan();
    for (const auto& reading : GetParam().readings) read(reading);
    advance(5.1);
    ASSERT_EQ(decisions(), Lines{"no reconocido"});
    advance(GetParam().unlockAfter);
    unlock();
    Lines expected = {"Ordenador desbloqueado"};
    if (GetParam().line) expected.emplace_back(GetParam().line);
    EXPECT_EQ(lines(), expected);
    EXPECT_FALSE(c().scanState().nearMiss.has_value());
    const auto prints = store.contents()->prints;
    if (GetParam().learned) {
        ASSERT_EQ(prints.size(), 3u);
        EXPECT_EQ(prints.back(), printAt(*GetParam().learned));
    } else {
        EXPECT_EQ(prints.size(), 2u);
    }
}

const float justUnderTheLimit = std::nextafter(0.12f, 0.0f);

INSTANTIATE_TEST_SUITE_P(
    Learning, LearningTest,
    ::testing::Values(
        LearningCase{"within_a_minute",
                     {LockControllerTest::face(0.05f)},
                     30,
                     0.05f,
                     "aprendida una vista nueva (diferencia 0.050)"},
        LearningCase{
            "after_a_minute", {LockControllerTest::face(0.05f)}, 61, std::nullopt, nullptr},
        LearningCase{"the_best_of_the_scan",
                     {LockControllerTest::face(0.3f), LockControllerTest::face(0.08f),
                      LockControllerTest::face(0.11f)},
                     30,
                     0.08f,
                     "aprendida una vista nueva (diferencia 0.080)"},
        LearningCase{"at_the_limit", {LockControllerTest::face(0.12f)}, 30, std::nullopt, nullptr},
        LearningCase{"just_under_the_limit",
                     {LockControllerTest::face(justUnderTheLimit)},
                     30,
                     justUnderTheLimit,
                     "aprendida una vista nueva (diferencia 0.120)"},
        LearningCase{
            "only_looking_away",
            {LockControllerTest::face(0.05f, false), LockControllerTest::face(0.06f, false)},
            30,
            std::nullopt,
            nullptr}),
    [](const auto& info) { return caseName(info.param.name); });

TEST_F(LockControllerTest, TheLearningLimitIsTheStoresAndAnEntryForgetsTheNearMiss) {
    start();
    EXPECT_EQ(c().learningLimit(), store.profile().learnLimit);

    entryScan();
    read(face(0.05f));
    advance(5.1);
    ASSERT_TRUE(c().scanState().nearMiss.has_value());
    advance(3.0);
    pressKey();
    advance(0.1);
    read({face(), face()});
    EXPECT_FALSE(c().scanState().nearMiss.has_value());
    advance(1.0);
    lines();
    unlock();
    EXPECT_EQ(lines(), Lines{"Ordenador desbloqueado (1.0 s después de escribir la contraseña)"});
    EXPECT_EQ(store.contents()->prints.size(), 2u);
}

// Someone the owner lets in, again and again, whose face drifts from the owner's towards another
// person's in steps that each fail the match but lie within the learning limit of the previous
// step. Learning is measured from the enrolled face, so only the first step is ever learned.
TEST_F(LockControllerTest, LearnedViewsNeverChainTowardsAnotherPerson) {
    start();
    const double step = std::acos(1.0 - 0.11);  // 0.11 apart: no match, under the limit of 0.12
    std::vector<FacePrint> chain;
    for (int i = 1; i <= 12; ++i) {
        chain.push_back(
            {static_cast<float>(std::cos(i * step)), static_cast<float>(std::sin(i * step))});
    }
    for (const FacePrint& print : chain) {
        Reading r = face();
        r.print = print;
        r.distance = store.distance(print);
        r.match = *r.distance < store.threshold();
        ASSERT_FALSE(r.match);
        entryScan();
        read(r);
        advance(5.1);
        advance(10);
        unlock();
        advance(1);
    }
    const auto contents = store.contents();
    ASSERT_EQ(contents->prints.size(), 3u) << "only the first step";
    EXPECT_EQ(contents->prints.back(), chain.front());
    EXPECT_GE(store.distance(chain.back()), store.threshold());
    EXPECT_GE(store.distance(chain[2]), store.threshold());
}

// --- Activity declarations -------------------------------------------------------------------

TEST_F(LockControllerTest, TheFirstFaceOfARealScanWakesTheDisplayUnlessDeclaredLately) {
    start();
    entryScan();
    read(nobody());
    EXPECT_EQ(state.declarations(), 0);
    read({face(0.3f), face(0.3f)});
    EXPECT_EQ(state.declarations(), 1);
    advance(5.1);  // fails

    // A watch from movement declares at once; its first face 0.1 s later does not again.
    advance(3.0);
    moveMouse();
    advance(0.1);
    EXPECT_EQ(state.declarations(), 2);
    read(face(0.3f));
    EXPECT_EQ(state.declarations(), 2);

    // A test scan never declares.
    advance(10.0);
    EXPECT_FALSE(c().scanState().scanning);
    dispatcher.main().post([this] { c().simulate(); });
    advance(4.0);
    read(face(0.3f));
    EXPECT_EQ(state.declarations(), 2);
}

// --- Simulation and demonstration ------------------------------------------------------------

TEST_F(LockControllerTest, ASimulatedScanNeitherTypesNorTouchesTheNearMiss) {
    start();
    entryScan();
    read(face(0.05f));
    advance(5.1);
    lines();

    dispatcher.main().post([this] { c().simulate(); });
    dispatcher.runUntilIdle();
    EXPECT_TRUE(c().scanState().scanning);
    EXPECT_TRUE(c().scanState().dryRun);
    EXPECT_TRUE(c().scanState().wantsUnlock);
    EXPECT_NEAR(c().scanState().intentDeadline - now(), 5.0, 1e-5);
    dispatcher.main().post([this] { c().simulate(); });  // already scanning: nothing
    read({face(), face()});
    EXPECT_EQ(lines(),
              (Lines{"escaneo iniciado (prueba = true)", readingLine, "reconocido en 0.00 s"}));
    EXPECT_EQ(hud().state.get(), GlyphState::success);
    advance(1.2);
    EXPECT_TRUE(panelVisible());
    advance(0.6);
    EXPECT_FALSE(panelVisible());

    dispatcher.main().post([this] { c().simulate(); });
    read(mismatch());
    advance(5.1);
    EXPECT_EQ(decisions(), (Lines{"escaneo iniciado (prueba = true)", "no reconocido"}));
    EXPECT_TRUE(poster.events().empty());
    ASSERT_TRUE(c().scanState().nearMiss.has_value());
    EXPECT_EQ(c().scanState().nearMiss->distance, 0.05f);
    EXPECT_EQ(finishedScans, 3);

    unlock();
    EXPECT_EQ(lines(),
              (Lines{"Ordenador desbloqueado", "aprendida una vista nueva (diferencia 0.050)"}));

    // Unlocked, the simulation still runs, off the lock screen.
    const auto calls = lockScreen.calls.size();
    dispatcher.main().post([this] { c().simulate(); });
    dispatcher.runUntilIdle();
    EXPECT_EQ(lines(), Lines{"escaneo iniciado (prueba = true)"});
    EXPECT_FALSE(lockScreen.lifts(overlay.panels().back()->windowNumber()));
    EXPECT_EQ(lockScreen.calls.size(), calls);
}

class DemoTest : public LockControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DemoTest, PlaysTheResultWithoutTheCamera) {
    const bool success = GetParam();
    start();
    dispatcher.main().post([this, success] { c().demo(success); });
    dispatcher.runUntilIdle();
    EXPECT_EQ(lines(),
              Lines{success ? "demostración (reconocido)" : "demostración (no reconocido)"});
    EXPECT_FALSE(c().scanState().scanning);
    EXPECT_EQ(capture.stats().sessionsStarted, 0);
    EXPECT_TRUE(panelVisible());
    EXPECT_TRUE(lockScreen.calls.empty());
    EXPECT_TRUE(hud().expanded.get());
    EXPECT_EQ(hud().state.get(), GlyphState::scanning);

    advance(1.59);
    EXPECT_EQ(hud().state.get(), GlyphState::scanning);
    advance(0.02);
    EXPECT_EQ(hud().state.get(), success ? GlyphState::success : GlyphState::failure);
    EXPECT_EQ(hud().failed.get(), !success);
    EXPECT_EQ(hud().shakes.get(), success ? 0 : 1);
    if (!success) {
        advance(0.6);
        EXPECT_EQ(hud().state.get(), GlyphState::idle);
    }
    const double hidden = success ? 1.3 : 1.6;
    advance(hidden - (success ? 0 : 0.6) + 0.4 - 0.02);
    EXPECT_TRUE(panelVisible());
    advance(0.04);
    EXPECT_FALSE(panelVisible());
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "success" : "failure");
});

TEST_F(LockControllerTest, ADemoLeavesARunningScanAlone) {
    start();
    entryScan();
    dispatcher.main().post([this] { c().demo(true); });
    advance(2.0);
    EXPECT_EQ(lines(), Lines{});
    EXPECT_EQ(overlay.panels().size(), 1u);
    EXPECT_EQ(hud().state.get(), GlyphState::scanning);

    // And a scan that starts while a demonstration plays keeps the overlay.
    advance(10.0);
    dispatcher.main().post([this] { c().demo(true); });
    advance(0.5);
    pressKey();
    advance(1.5);
    EXPECT_TRUE(c().scanState().scanning);
    EXPECT_EQ(hud().state.get(), GlyphState::scanning);
    advance(1.5);
    EXPECT_TRUE(panelVisible());
}

// --- Lifetime ----------------------------------------------------------------------------------

TEST_F(LockControllerTest, WorkLeftBehindFindsTheControllerGone) {
    start();
    entryScan();
    read({face(), face()});  // typing, overlay steps and the 10 s check are now pending
    core.destroyLockController();
    EXPECT_EQ(session.observers(), 0);
    trackpadTap();
    swipeUp();
    session.send(SessionEvent::screenUnlocked);
    advance(20.0);
    // The typing had its own copies and still ran; nothing else did.
    EXPECT_EQ(typed(), u"clave2027");
    EXPECT_EQ(lines(), (Lines{readingLine, "reconocido en 0.01 s", firstTyping}));
}

}  // namespace
}  // namespace ojovela::test
