// The desktop-session adapters on real components: the lock-state probe as the typing routine
// calls it before every key event, and a whole password typed through XTest into an X server
// of the benchmark's own (never the user's display).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "base/SecureString.h"
#include "base/ThreadDispatch.h"
#include "fixtures/PrivateXServer.h"
#include "fixtures/TextRecorder.h"
#include "fixtures/Waiting.h"
#include "platform/linux/session/LinuxSystemState.h"
#include "platform/linux/session/PacedSleeper.h"
#include "platform/linux/session/dbus/DBusSession.h"
#include "platform/linux/session/x11/X11Session.h"
#include "platform/linux/session/x11/XTestKeyPoster.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimSystemState.h"
#include "unlock/lockstate/SystemProbes.h"
#include "unlock/typing/KeyMap.h"
#include "unlock/typing/PasswordTyper.h"

namespace ojovela {
namespace {

// The stand-in lock screen is this program's own window: the program is added as the user's
// lock screen (its file taken as installed by the system) and its windows are not taken for
// the typing program's. Identification still reads /proc as for any lock screen.
std::string ownExecutable() {
    return std::filesystem::canonical("/proc/self/exe").string();
}
linux_platform::XTestKeyPoster::Options intoOwnWindow() {
    linux_platform::XTestKeyPoster::Options options;
    options.identifier = std::make_shared<linux_platform::LockScreenIdentifier>(
        std::vector<std::string>{ownExecutable()}, [](const std::string&) { return true; });
    options.ownPid = 1;
    return options;
}
LockScreenInfo ownLockScreen() {
    return {std::filesystem::path(ownExecutable()).filename().string(), "ventana X11", true};
}

// The probe answers from the state the bus thread keeps, whatever buses the session has.
void BM_IsScreenLocked(benchmark::State& state) {
    RunLoopMainQueue main;
    auto bus = std::make_shared<linux_platform::DBusSession>(main);
    linux_platform::LinuxSystemState system(nullptr, bus);
    SystemProbes probes(system, SystemClock::instance());
    for (auto _ : state) benchmark::DoNotOptimize(probes.isScreenLocked());
}
BENCHMARK(BM_IsScreenLocked)->Repetitions(5)->ReportAggregatesOnly(true);

// A 12-character password without modifiers, first attempt: the timing table adds up to
// 2 x 3 + 40 (Right Arrow) + 4 x 3 (Command+Delete) + 12 x (2 x 3 + 2) + 20 + 2 x 3 (Return)
// = 180 ms of pauses. The time beyond them is what posting and pausing cost.
template <class Pauses>
void typeTwelveCharacters(benchmark::State& state) {
    test::PrivateXServer x;
    if (!x.running()) {
        state.SkipWithError(test::PrivateXServer::missing());
        return;
    }
    test::MainLoopThread main;
    auto session = linux_platform::X11Session::open(main.queue(), x.display());
    if (!session || !session->keymap()) {
        state.SkipWithError("the private X server has no XKB keymap");
        return;
    }
    // Keys go only to a lock screen that holds the keyboard.
    test::TextRecorder lockScreen(x.display(), test::KeyboardGrab::held);
    if (!lockScreen.ready()) {
        state.SkipWithError("the stand-in lock screen could not hold the keyboard");
        return;
    }
    sim::SimSystemState system;
    system.setScreenLocked(true);
    system.setLockScreen(ownLockScreen());
    SystemProbes probes(system, SystemClock::instance());
    linux_platform::XTestKeyPoster poster(session, intoOwnWindow());
    Pauses sleeper;
    sim::RecordingLog log;
    PasswordTyper typer(probes, poster, sleeper, SystemClock::instance(), log);
    const KeyMap map = KeyMap::build(*session->keymap());
    const SecureString password("prueba123abc");  // a fixture, nobody's
    for (auto _ : state) {
        typer.typePassword(password, map, 0, false);
        log.take();
    }
    state.counters["pauses_ms"] = 180;
}
// With the pacing the application uses, and with plain sleeps one after another.
void BM_TypeTwelveCharactersThroughXTest(benchmark::State& state) {
    typeTwelveCharacters<linux_platform::PacedSleeper>(state);
}
void BM_TypeTwelveCharactersWithPlainSleeps(benchmark::State& state) {
    typeTwelveCharacters<ThreadSleeper>(state);
}
BENCHMARK(BM_TypeTwelveCharactersThroughXTest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TypeTwelveCharactersWithPlainSleeps)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One key event (a letter down, then up) into the lock screen: checked with the server grabbed
// (the lock screen on top, the keyboard held by it) and posted, against the same event posted
// without the check. The difference is what the check costs per key event.
template <bool checked>
void oneKeyEvent(benchmark::State& state) {
    test::PrivateXServer x;
    if (!x.running()) {
        state.SkipWithError(test::PrivateXServer::missing());
        return;
    }
    test::MainLoopThread main;
    auto session = linux_platform::X11Session::open(main.queue(), x.display());
    test::TextRecorder lockScreen(x.display(), test::KeyboardGrab::held);
    if (!session || !lockScreen.ready()) {
        state.SkipWithError("no stand-in lock screen");
        return;
    }
    linux_platform::XTestKeyPoster poster(session, intoOwnWindow());
    const std::string name = ownLockScreen().name;
    bool down = true;
    for (auto _ : state) {
        const KeyEvent event{0, down, eventflags::none, u'a', false};
        if constexpr (checked) {
            benchmark::DoNotOptimize(poster.postToLockScreen(event, name));
        } else {
            benchmark::DoNotOptimize(poster.post(event));
        }
        down = !down;
    }
}
void BM_KeyEventIntoTheLockScreenChecked(benchmark::State& state) {
    oneKeyEvent<true>(state);
}
void BM_KeyEventUnchecked(benchmark::State& state) {
    oneKeyEvent<false>(state);
}
BENCHMARK(BM_KeyEventIntoTheLockScreenChecked)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(400)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_KeyEventUnchecked)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(400)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace ojovela
