#include "unlock/typing/PasswordTyper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimSystemState.h"

namespace ojovela {

// Key events print as codes and flags, without their text.
void PrintTo(const KeyEvent& event, std::ostream* os) {
    *os << "{" << event.code << (event.down ? " down" : " up") << " flags 0x" << std::hex
        << event.flags << std::dec << (event.unicode ? " +text" : "")
        << (event.keyless ? " keyless" : "") << "}";
}

namespace {

using std::chrono::microseconds;
using Events = std::vector<KeyEvent>;

constexpr std::uint64_t none = eventflags::none;
constexpr std::uint64_t shift = eventflags::shift;
constexpr std::uint64_t option = eventflags::option;
constexpr std::uint64_t command = eventflags::command;

KeyEvent key(std::uint16_t code, bool down, std::uint64_t flags) {
    return {code, down, flags, std::nullopt, false};
}
KeyEvent character(std::uint16_t code, bool down, std::uint64_t flags, char16_t unit) {
    return {code, down, flags, unit, false};
}
KeyEvent keyless(bool down, char16_t unit) {
    return {0, down, none, unit, true};
}
void append(Events& events, const Events& more) {
    events.insert(events.end(), more.begin(), more.end());
}

Events opening(int plainDeletes) {
    Events events = {key(124, true, none),   key(124, false, none),   key(55, true, command),
                     key(51, true, command), key(51, false, command), key(55, false, none)};
    for (int i = 0; i < plainDeletes; ++i) {
        append(events, {key(51, true, none), key(51, false, none)});
    }
    return events;
}

const Events returnPress = {key(36, true, none), key(36, false, none)};

// Fake passwords; none is anyone's.
const SecureString mixed("x\u00c7\u00e9");  // x, Shift+Option C, é without a key
const SecureString letters("abc");

class TyperTest : public ::testing::Test {
  protected:
    TyperTest() { state.setScreenLocked(true); }

    void TearDown() override {
        for (const auto& line : log.lines()) {
            for (const SecureString* secret : {&mixed, &letters}) {
                EXPECT_EQ(line.find(secret->view()), std::string::npos) << "a password was logged";
            }
        }
    }

    void type(const SecureString& password, std::int64_t extraDeletes = 0, bool retry = false) {
        typer.typePassword(password, map, extraDeletes, retry);
    }

    sim::SimSystemState state;
    sim::RecordingSleeper sleeper{Date(1'000.0)};
    SystemProbes probes{state, sleeper};
    sim::RecordingKeyPoster poster;
    sim::RecordingLog log;
    KeyMap map = KeyMap::build(sim::SimKeyboardLayout::usLike());
    PasswordTyper typer{probes, poster, sleeper, sleeper, log};
};

struct DeleteCase {
    std::int64_t extra;
    bool retry;
    std::size_t characters;
    int expected;
};

TEST(PasswordTyper, PlainDeletesCoverTheUsersKeysAndOnARetryThePreviousAttempt) {
    const DeleteCase cases[] = {
        {-3, false, 12, 0},
        {0, false, 12, 0},
        {10, true, 12, 26},
        {5, false, 12, 5},
        {0, true, 0, 4},
        {50, true, 12, 60},
        {61, false, 0, 60},
        {0, true, 100, 60},
        {std::numeric_limits<std::int64_t>::max(), true, 12, 60},
        {std::numeric_limits<std::int64_t>::min(), true, 12, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordTyper::plainDeletes(c.extra, c.retry, c.characters), c.expected)
            << c.extra << " " << c.retry << " " << c.characters;
    }
}

TEST_F(TyperTest, TypesEveryCharacterWithItsModifiersAndPauses) {
    type(mixed, 2);

    Events expected = opening(2);
    append(expected, {character(7, true, none, u'x'), character(7, false, none, u'x')});
    append(expected, {key(56, true, shift), key(58, true, option | shift),
                      character(8, true, shift | option, u'\u00c7'),
                      character(8, false, shift | option, u'\u00c7'), key(58, false, shift),
                      key(56, false, none)});
    append(expected, {keyless(true, u'\u00e9'), keyless(false, u'\u00e9')});
    append(expected, returnPress);
    EXPECT_EQ(poster.events(), expected);

    const microseconds k(3'000), c(2'000), d(1'000);
    const std::vector<microseconds> pauses = {
        k,
        k,
        microseconds(40'000),  // Right Arrow
        k,
        k,
        k,
        k,  // Command+Delete
        d,
        d,
        d,
        d,  // two plain deletes
        k,
        k,
        c,  // x
        k,
        k,
        k,
        k,
        k,
        k,
        c,  // Ç
        k,
        k,
        c,  // é
        microseconds(20'000),
        k,
        k,  // Return
    };
    EXPECT_EQ(sleeper.pauses(), pauses);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "contraseña escrita con teclas reales en 124 ms (3 caracteres, 1 "
                               "sin tecla, 2 borradas antes)"}));
}

TEST_F(TyperTest, ARetryTypesSlowerAndClearsThePreviousAttempt) {
    type(letters, 0, true);

    Events expected = opening(7);  // 3 characters + 4
    for (auto [code, unit] : {std::pair{0, u'a'}, {11, u'b'}, {8, u'c'}}) {
        append(expected, {character(code, true, none, unit), character(code, false, none, unit)});
    }
    append(expected, returnPress);
    EXPECT_EQ(poster.events(), expected);

    const microseconds k(10'000), c(5'000), d(1'000);
    std::vector<microseconds> pauses = {k, k, microseconds(90'000), k, k, k, k};
    pauses.insert(pauses.end(), 14, d);
    for (int i = 0; i < 3; ++i) pauses.insert(pauses.end(), {k, k, c});
    pauses.insert(pauses.end(), {microseconds(40'000), k, k});
    EXPECT_EQ(sleeper.pauses(), pauses);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "contraseña escrita con teclas reales en 299 ms (ritmo lento) (3 caracteres, 0 "
                  "sin tecla, 7 borradas antes, tras un intento fallido)"}));
}

TEST_F(TyperTest, StopsWhenTheSessionUnlocksBetweenTwoCharactersAndReleasesTheKeys) {
    const std::size_t throughB = opening(0).size() + 4;
    poster.onPost([&](std::size_t count) {
        if (count == throughB) state.setScreenLocked(false);
    });
    type(letters);

    const Events events = poster.events();
    ASSERT_EQ(events.size(), throughB + 4);
    EXPECT_EQ(events[throughB - 1], character(11, false, none, u'b'));
    EXPECT_EQ(Events(events.begin() + throughB, events.end()),
              (Events{key(8, false, none), key(56, false, none), key(58, false, none),
                      key(55, false, none)}));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"escritura de la contraseña PARADA: el ordenador "
                                        "se desbloqueó mientras Ojovela escribía"}));
}

TEST_F(TyperTest, StopsInsideAModifierSequenceWithoutLeavingShiftOrOptionHeld) {
    // The session unlocks right after Shift went down for Ç.
    const std::size_t throughShift = opening(0).size() + 2 + 1;
    poster.onPost([&](std::size_t count) {
        if (count == throughShift) state.setScreenLocked(false);
    });
    type(mixed);

    const Events events = poster.events();
    ASSERT_EQ(events.size(), throughShift + 4);
    EXPECT_EQ(Events(events.begin() + throughShift, events.end()),
              (Events{key(58, false, none), key(56, false, none), key(58, false, none),
                      key(55, false, none)}));
    EXPECT_TRUE(log.contains("PARADA"));
}

TEST_F(TyperTest, PostsNothingWhenTheSessionIsAlreadyUnlocked) {
    state.setScreenLocked(false);
    type(letters);
    EXPECT_TRUE(poster.events().empty());
    EXPECT_TRUE(sleeper.pauses().empty());
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{"contraseña NO escrita: el ordenador ya no está bloqueado"}));
}

// The lock state alone may be stale or mean "screen saver running": only a lock screen that
// holds the keyboard gets keys, and it is asked once, before the first key (the deletes too).
TEST_F(TyperTest, TypesOnlyWhileALockScreenHoldsTheKeyboard) {
    struct Case {
        bool locked;
        bool held;
        TypingOutcome outcome;
        int checks;
        const char* line;
    };
    const Case cases[] = {
        {true, true, TypingOutcome::typed, 1, "contraseña escrita con teclas reales"},
        {true, false, TypingOutcome::noLockScreen, 1,
         "contraseña NO escrita: ninguna pantalla de bloqueo tiene el teclado, las teclas "
         "irían a otra ventana"},
        {false, true, TypingOutcome::notLocked, 0,
         "contraseña NO escrita: el ordenador ya no está bloqueado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        sim::SimSystemState system;
        system.setScreenLocked(c.locked);
        SystemProbes caseProbes{system, sleeper};
        sim::RecordingKeyPoster casePoster;
        casePoster.setKeyboardHeld(c.held);
        sim::RecordingLog caseLog;
        PasswordTyper caseTyper{caseProbes, casePoster, sleeper, sleeper, caseLog};

        EXPECT_EQ(caseTyper.typePassword(letters, map, 5, false), c.outcome);
        EXPECT_EQ(casePoster.keyboardChecks(), c.checks);
        EXPECT_EQ(casePoster.eventsAtLastCheck(), 0u);
        EXPECT_EQ(casePoster.events().empty(), c.outcome != TypingOutcome::typed);
        ASSERT_EQ(caseLog.lines().size(), 1u);
        EXPECT_EQ(caseLog.lines()[0].rfind(c.line, 0), 0u) << caseLog.lines()[0];
    }
}

TEST_F(TyperTest, WaitsForTheDisplayAfterAnActivityDeclarationThenChecksTheLockAgain) {
    probes.declareUserActivity();
    sleeper.advance(0.1);
    state.onScreenLockedQuery([&](int queries) {
        if (queries == 1) state.setScreenLocked(false);  // unlocked during the wait
    });
    type(letters);
    EXPECT_EQ(sleeper.pauses(), (std::vector<microseconds>{microseconds(50'000)}));
    EXPECT_TRUE(poster.events().empty());
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{"contraseña NO escrita: el ordenador ya no está bloqueado"}));
}

TEST_F(TyperTest, LetsARecentPhysicalKeyComeUpFirstAtMostFiveTimes) {
    state.setSecondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::keyDown, 0.05);
    type(letters);
    const auto pauses = sleeper.pauses();
    ASSERT_GE(pauses.size(), 6u);
    std::vector<microseconds> expected(5, microseconds(30'000));
    expected.push_back(microseconds(3'000));  // Right Arrow down
    EXPECT_EQ(std::vector<microseconds>(pauses.begin(), pauses.begin() + 6), expected);
    EXPECT_EQ(poster.events().size(), opening(0).size() + 6 + 2);
}

TEST_F(TyperTest, ACapsLockStateChangesNoFlagsAndIsReported) {
    type(mixed);
    const Events withoutCapsLock = poster.events();
    sim::RecordingKeyPoster capsPoster;
    capsPoster.setModifierFlags(eventflags::capsLock);
    sim::RecordingLog capsLog;
    PasswordTyper capsTyper(probes, capsPoster, sleeper, sleeper, capsLog);
    capsTyper.typePassword(mixed, map, 0, false);

    EXPECT_EQ(capsPoster.events(), withoutCapsLock);
    EXPECT_EQ(capsLog.lines(), (std::vector<std::string>{
                                   "contraseña escrita con teclas reales en 120 ms (3 caracteres, "
                                   "1 sin tecla, 0 borradas antes, BLOQ MAYÚS ACTIVADO)"}));
}

TEST_F(TyperTest, CharactersOfSeveralCodePointsAreTypedAsTheirFirstUnit) {
    const SecureString composed("e\u0301\U0001F600");  // e + combining acute, an emoji
    type(composed);
    Events expected = opening(0);
    append(expected, {keyless(true, u'e'), keyless(false, u'e'), keyless(true, u'\xd83d'),
                      keyless(false, u'\xd83d')});
    append(expected, returnPress);
    EXPECT_EQ(poster.events(), expected);
    EXPECT_TRUE(log.contains("(2 caracteres, 2 sin tecla, 0 borradas antes)"));
}

TEST_F(TyperTest, WithoutALayoutEveryCharacterIsSentAsText) {
    map = KeyMap();
    type(letters);
    Events expected = opening(0);
    for (char16_t unit : {u'a', u'b', u'c'})
        append(expected, {keyless(true, unit), keyless(false, unit)});
    append(expected, returnPress);
    EXPECT_EQ(poster.events(), expected);
    EXPECT_TRUE(log.contains("(3 caracteres, 3 sin tecla, 0 borradas antes)"));
}

TEST_F(TyperTest, AnEventThatCannotBePostedIsSkippedAndItsPauseStillHappens) {
    poster.failPost(0);  // Right Arrow down
    type(letters);
    const Events events = poster.events();
    EXPECT_EQ(events.front(), key(124, false, none));
    EXPECT_EQ(events.size(), opening(0).size() - 1 + 6 + 2);
    EXPECT_EQ(sleeper.pauses().front(), microseconds(3'000));
    EXPECT_TRUE(log.contains("contraseña escrita con teclas reales en 108 ms"));
}

// A lock screen whose profile each test sets; every other name keeps the defaults.
LockScreenProfile probeProfile;
// The lock belief is not enough either: only a lock screen that proved who it is gets keys, and
// when something else claims the screen, the refusal names it.
TEST_F(TyperTest, TypesNothingIntoALockScreenThatDidNotProveItself) {
    struct Case {
        const char* what;
        std::optional<LockScreenInfo> lockScreen;
        std::optional<LockScreenInfo> untrusted;
        const char* line;
    };
    const char* unidentified =
        "contraseña NO escrita: ninguna pantalla de bloqueo conocida demostró que es ella";
    const Case cases[] = {
        {"none seen", std::nullopt, std::nullopt, unidentified},
        {"a full-screen program that holds the keyboard", std::nullopt,
         LockScreenInfo{"remmina", "ventana X11", false},
         "contraseña NO escrita: remmina no es una pantalla de bloqueo conocida (vista por "
         "ventana X11)"},
        {"a squatted bus name", std::nullopt,
         LockScreenInfo{"python3", "org.freedesktop.ScreenSaver", false},
         "contraseña NO escrita: python3 no es una pantalla de bloqueo conocida (vista por "
         "org.freedesktop.ScreenSaver)"},
        {"a lock known only from the login manager", LockScreenInfo{"", "logind", true},
         std::nullopt, unidentified},
        {"an unproven lock screen", LockScreenInfo{"i3lock", "ventana X11", false}, std::nullopt,
         unidentified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimSystemState system;
        system.setScreenLocked(true);
        system.setLockScreen(c.lockScreen);
        system.setUntrustedLockScreen(c.untrusted);
        SystemProbes caseProbes{system, sleeper};
        sim::RecordingKeyPoster casePoster;
        sim::RecordingLog caseLog;
        PasswordTyper caseTyper{caseProbes, casePoster, sleeper, sleeper, caseLog};

        EXPECT_EQ(caseTyper.typePassword(letters, map, 5, false),
                  TypingOutcome::untrustedLockScreen);
        EXPECT_TRUE(casePoster.events().empty());
        EXPECT_EQ(casePoster.keyboardChecks(), 0);
        EXPECT_EQ(caseLog.lines(), std::vector<std::string>{c.line});
    }
}

// Every key event is asked of the lock screen itself; whichever event finds it gone (killed,
// covered, its grab let go), that event and every later one stay unposted, and only key
// releases follow, which type nothing wherever they land.
TEST_F(TyperTest, ALockScreenThatLeavesAtAnyEventGetsNothingMoreAndNothingGoesElsewhere) {
    type(mixed);
    const Events whole = poster.events();
    ASSERT_EQ(poster.lockScreensPostedTo(), std::vector<std::string>(whole.size(), "simulada"));
    for (std::size_t gone = 0; gone < whole.size(); ++gone) {
        SCOPED_TRACE("gone at event " + std::to_string(gone));
        sim::RecordingKeyPoster casePoster;
        casePoster.loseLockScreenAfter(gone);
        sim::RecordingLog caseLog;
        PasswordTyper caseTyper{probes, casePoster, sleeper, sleeper, caseLog};

        EXPECT_EQ(caseTyper.typePassword(mixed, map, 0, false), TypingOutcome::lockScreenLost);
        const Events events = casePoster.events();
        ASSERT_GE(events.size(), gone);
        EXPECT_EQ(Events(events.begin(), events.begin() + static_cast<long>(gone)),
                  Events(whole.begin(), whole.begin() + static_cast<long>(gone)));
        for (std::size_t i = gone; i < events.size(); ++i) {
            EXPECT_FALSE(events[i].down) << "event " << i;
            EXPECT_FALSE(events[i].unicode) << "event " << i;
        }
        EXPECT_EQ(caseLog.lines(), std::vector<std::string>{
                                       "escritura de la contraseña PARADA: la pantalla de bloqueo "
                                       "ya no está delante con el teclado; no se escribe nada "
                                       "más"});
    }
}

// The program's end stops a run before its next event; a run that starts afterwards types
// nothing, and waiting for the runs to end returns.
TEST_F(TyperTest, ACancelledTyperStopsAtTheNextEventAndStartsNoRun) {
    const std::size_t before = opening(0).size() + 2;
    poster.onPost([&](std::size_t count) {
        if (count == before) typer.cancel();
    });
    EXPECT_EQ(typer.typePassword(letters, map, 0, false), TypingOutcome::cancelled);
    const Events events = poster.events();
    for (std::size_t i = before; i < events.size(); ++i) EXPECT_FALSE(events[i].down);
    EXPECT_TRUE(log.contains("escritura de la contraseña PARADA: Ojovela se está cerrando"));
    const std::size_t posted = events.size();
    EXPECT_EQ(typer.typePassword(letters, map, 0, false), TypingOutcome::cancelled);
    EXPECT_EQ(poster.events().size(), posted);
    EXPECT_TRUE(typer.waitUntilIdle(std::chrono::milliseconds(0)));
}

LockScreenProfile probeLookup(const std::string& name) {
    return name == "probador" ? probeProfile : LockScreenProfile{};
}

class ProfiledTyperTest : public TyperTest {
  protected:
    ProfiledTyperTest() { state.setLockScreen(LockScreenInfo{"probador", "ventana X11", true}); }

    PasswordTyper profiled{probes, poster, sleeper, sleeper, log, &probeLookup};
};

const Events shiftTap = {key(56, true, shift), key(56, false, none)};
const Events escapeOpening = {key(53, true, none), key(53, false, none), key(124, true, none),
                              key(124, false, none)};

// What a lock screen's profile changes in the keys posted before the password: its wake, and
// its own clear gesture instead of Command+Delete; the counted deletes stay either way.
TEST_F(ProfiledTyperTest, TheProfileChoosesTheWakeAndTheClearing) {
    struct Case {
        const char* name;
        bool wake;
        bool escape;
        Events before;
    };
    Events standard = opening(2);
    Events withEscape = escapeOpening;
    append(withEscape,
           {key(51, true, none), key(51, false, none), key(51, true, none), key(51, false, none)});
    Events woken = shiftTap;
    append(woken, standard);
    const Case cases[] = {
        {"defaults", false, false, standard},
        {"escape", false, true, withEscape},
        {"wake", true, false, woken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probeProfile = {.wakeWithShift = c.wake, .escapeClearsField = c.escape};
        sim::RecordingKeyPoster casePoster;
        sim::RecordingLog caseLog;
        PasswordTyper typer{probes, casePoster, sleeper, sleeper, caseLog, &probeLookup};
        EXPECT_EQ(typer.typePassword(letters, map, 2, false), TypingOutcome::typed);

        Events expected = c.before;
        for (auto [code, unit] : {std::pair{0, u'a'}, {11, u'b'}, {8, u'c'}}) {
            append(expected,
                   {character(code, true, none, unit), character(code, false, none, unit)});
        }
        append(expected, returnPress);
        EXPECT_EQ(casePoster.events(), expected);
        // The grab is asked after the wake, before anything that could type.
        EXPECT_EQ(casePoster.eventsAtLastCheck(), c.wake ? 2u : 0u);
        EXPECT_TRUE(caseLog.contains("(3 caracteres, 0 sin tecla, 2 borradas antes)"));
    }
}

// A lock screen that drops fast keys gets them no faster than its gap, the deletes and
// modifier strokes included; a gap below the routine's own changes nothing.
TEST_F(ProfiledTyperTest, NoTwoEventsComeCloserThanTheLockScreensGap) {
    for (const int gapMs : {0, 2, 150}) {
        SCOPED_TRACE(gapMs);
        probeProfile = {.minimumKeyGap = std::chrono::milliseconds(gapMs)};
        sim::RecordingKeyPoster casePoster;
        sim::RecordingSleeper caseSleeper{Date(1'000.0)};
        std::vector<microseconds> times;
        casePoster.onPost([&](std::size_t) { times.push_back(caseSleeper.total()); });
        sim::RecordingLog caseLog;
        PasswordTyper typer{probes, casePoster, caseSleeper, caseSleeper, caseLog, &probeLookup};
        typer.typePassword(mixed, map, 3, false);

        ASSERT_EQ(times.size(), opening(3).size() + 2 + 6 + 2 + 2);
        microseconds closest = microseconds::max();
        for (std::size_t i = 1; i < times.size(); ++i) {
            closest = std::min(closest, times[i] - times[i - 1]);
        }
        // The routine's own closest events are two plain deletes, 1 ms apart.
        EXPECT_EQ(closest, std::max(microseconds(1'000), microseconds(gapMs * 1'000)));
    }
}

// After the wake the prompt is asked whether it holds the keyboard, with short pauses, for
// at most the profile's wait; nothing is typed while it does not.
TEST_F(ProfiledTyperTest, WaitsForThePromptsGrabWithinItsBound) {
    struct Case {
        int promptWaitMs;
        int heldFromCheck;
        TypingOutcome outcome;
        int checks;
    };
    const Case cases[] = {
        {200, 1, TypingOutcome::typed, 1},      {200, 4, TypingOutcome::typed, 4},
        {200, 11, TypingOutcome::typed, 11},    {200, 12, TypingOutcome::noLockScreen, 11},
        {0, 2, TypingOutcome::noLockScreen, 1}, {30, 3, TypingOutcome::noLockScreen, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.promptWaitMs << " ms, held at " << c.heldFromCheck);
        probeProfile = {.wakeWithShift = true,
                        .promptWait = std::chrono::milliseconds(c.promptWaitMs)};
        sim::RecordingKeyPoster casePoster;
        casePoster.holdKeyboardFromCheck(c.heldFromCheck);
        sim::RecordingSleeper caseSleeper{Date(1'000.0)};
        sim::RecordingLog caseLog;
        PasswordTyper typer{probes, casePoster, caseSleeper, caseSleeper, caseLog, &probeLookup};

        EXPECT_EQ(typer.typePassword(letters, map, 0, false), c.outcome);
        EXPECT_EQ(casePoster.keyboardChecks(), c.checks);
        const auto pauses = caseSleeper.pauses();
        ASSERT_GE(pauses.size(), 2u + static_cast<std::size_t>(c.checks - 1));
        const std::vector<microseconds> waits(pauses.begin() + 2,
                                              pauses.begin() + 2 + c.checks - 1);
        EXPECT_EQ(waits, std::vector<microseconds>(static_cast<std::size_t>(c.checks - 1),
                                                   PasswordTyper::promptCheckGap));
        if (c.outcome == TypingOutcome::noLockScreen) {
            EXPECT_EQ(casePoster.events(), shiftTap);  // the wake only
            EXPECT_EQ(caseLog.lines(),
                      (std::vector<std::string>{
                          "contraseña NO escrita: ninguna pantalla de bloqueo tiene el teclado, "
                          "las teclas irían a otra ventana"}));
        }
    }
}

// A lock screen that drops characters typed through a spare key gets no password that has
// one: it would only count as a failed attempt. Said once, and readable by the settings.
TEST_F(ProfiledTyperTest, ALockScreenThatDropsKeylessCharactersGetsNoPasswordThatHasOne) {
    probeProfile = {.takesKeylessCharacters = false};
    const std::string line =
        "contraseña NO escrita: probador pierde los caracteres que no tienen tecla en la "
        "distribución de teclado actual, y la contraseña tiene alguno";

    EXPECT_EQ(profiled.typePassword(mixed, map, 0, false), TypingOutcome::refusedByLockScreen);
    EXPECT_EQ(profiled.typePassword(mixed, map, 0, true), TypingOutcome::refusedByLockScreen);
    EXPECT_TRUE(poster.events().empty());
    EXPECT_EQ(poster.keyboardChecks(), 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{line}));
    EXPECT_EQ(profiled.lockScreenRefusingPassword(), "probador");

    // A password whose every character has a key is typed, and the refusal is over.
    EXPECT_EQ(profiled.typePassword(letters, map, 0, false), TypingOutcome::typed);
    EXPECT_EQ(profiled.lockScreenRefusingPassword(), "");
    EXPECT_EQ(profiled.typePassword(mixed, map, 0, false), TypingOutcome::refusedByLockScreen);
    EXPECT_EQ(log.lines().back(), line);
    EXPECT_EQ(log.lines().size(), 3u);
}

// A lock state nobody can tell is not an unlocked session, and the log says which it was,
// at the first check and at the one after the wait for the display.
TEST_F(TyperTest, AnUnknownLockStateIsRefusedWithItsOwnLine) {
    struct Case {
        int unknownFromQuery;
        std::optional<bool> then;
        TypingOutcome outcome;
        const char* line;
    };
    const char* const unknown = "contraseña NO escrita: no se sabe si el ordenador está bloqueado";
    const Case cases[] = {
        {0, std::nullopt, TypingOutcome::lockUnknown, unknown},
        {1, std::nullopt, TypingOutcome::lockUnknown, unknown},
        {1, false, TypingOutcome::notLocked,
         "contraseña NO escrita: el ordenador ya no está bloqueado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sim::SimSystemState system;
        system.setScreenLocked(true);
        system.onScreenLockedQuery([&](int queries) {
            if (queries == c.unknownFromQuery) system.setScreenLocked(c.then);
        });
        SystemProbes caseProbes{system, sleeper};
        sim::RecordingKeyPoster casePoster;
        sim::RecordingLog caseLog;
        PasswordTyper caseTyper{caseProbes, casePoster, sleeper, sleeper, caseLog};

        EXPECT_EQ(caseTyper.typePassword(letters, map, 0, false), c.outcome);
        EXPECT_TRUE(casePoster.events().empty());
        EXPECT_EQ(caseLog.lines(), (std::vector<std::string>{c.line}));
    }
}

// Only the lock screens measured differ from the defaults; any other name, or none, keeps the
// routine as it was.
TEST(LockScreenProfiles, UnknownOrUnnamedLockScreensKeepTheDefaults) {
    for (const char* name : {"", "light-locker", "I3lock", "xscreensaver "}) {
        EXPECT_EQ(lockScreenProfile(name), LockScreenProfile{}) << name;
    }
    for (const char* name :
         {"i3lock", "xsecurelock", "xscreensaver", "mate-screensaver", "slock"}) {
        EXPECT_NE(lockScreenProfile(name), LockScreenProfile{}) << name;
    }
}

}  // namespace
}  // namespace ojovela
