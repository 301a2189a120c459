#include <benchmark/benchmark.h>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimSystemState.h"
#include "platform/sim/VirtualDispatcher.h"
#include "unlock/input/InputMonitor.h"
#include "unlock/typing/KeyMap.h"
#include "unlock/typing/PasswordTyper.h"

namespace ojovela {
namespace {

// Scanning a whole layout: 128 codes, four modifier states.
void BM_KeyMapBuild(benchmark::State& state) {
    const auto layout = sim::SimKeyboardLayout::usLike();
    for (auto _ : state) benchmark::DoNotOptimize(KeyMap::build(layout));
}
BENCHMARK(BM_KeyMapBuild)->Repetitions(5)->ReportAggregatesOnly(true);

// One trackpad frame with one finger, as the device thread delivers many per second.
void BM_TrackpadFrame(benchmark::State& state) {
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    sim::SimSystemState system;
    SystemProbes probes(system, dispatcher.clock());
    sim::SimInputTaps taps;
    sim::SimTrackpad trackpad;
    sim::SimDesktop desktop;
    InputMonitor monitor(dispatcher, log, probes, taps, trackpad, desktop);
    monitor.startTrackpad();
    double time = 0;
    for (auto _ : state) trackpad.frame({{4, 0.5f, 0.5f}}, time += 0.008);
}
BENCHMARK(BM_TrackpadFrame)->Repetitions(5)->ReportAggregatesOnly(true);

// The typing routine's own work for a 12-character password, pauses taken out.
class NoSleep final : public Sleeper {
  public:
    void sleep(std::chrono::microseconds) override {}
};
class NoPoster final : public KeyEventPoster {
  public:
    bool isTrusted(bool) noexcept override { return true; }
    std::uint64_t modifierFlags() noexcept override { return 0; }
    bool keyboardHeldByAnotherClient() noexcept override { return true; }
    bool post(const KeyEvent& event) noexcept override {
        benchmark::DoNotOptimize(event);
        return true;
    }
    LockScreenPost postToLockScreen(const KeyEvent& event, const std::string&) noexcept override {
        benchmark::DoNotOptimize(event);
        return LockScreenPost::posted;
    }
};

void BM_TypePasswordWithoutPauses(benchmark::State& state) {
    sim::SimSystemState system;
    system.setScreenLocked(true);
    SystemProbes probes(system, SystemClock::instance());
    NoPoster poster;
    NoSleep sleeper;
    sim::RecordingLog log;
    PasswordTyper typer(probes, poster, sleeper, SystemClock::instance(), log);
    const KeyMap map = KeyMap::build(sim::SimKeyboardLayout::usLike());
    const SecureString password("Prueba-12!ab");  // a fixture, nobody's
    for (auto _ : state) {
        typer.typePassword(password, map, 3, false);
        log.take();
    }
}
BENCHMARK(BM_TypePasswordWithoutPauses)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace ojovela
