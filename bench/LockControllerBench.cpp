#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/VirtualDispatcher.h"
#include "shell/AppCore.h"

namespace ojovela {
namespace {

// The lock controller on the simulated platform, locked, with one enrolled print.
struct Rig {
    Rig() {
        auto& state = platform->state;
        state.followClock(dispatcher.clock());
        state.setScreenLocked(true);
        state.setHidIdleSeconds(30.0);
        platform->desktop.pointer = Point{300, 200};
        core.store().enroll({{1.0f, 0.0f}}, {{1.0f, 0.0f}});
        platform->capture.frameRate(0);
        controller.start();
        controller.tick();  // sees the lock
        dispatcher.runUntilIdle();
    }
    ~Rig() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "ojovela-lock-bench";
    std::unique_ptr<sim::SimPlatform> platform = sim::makePlatform(dispatcher, log, folder);
    AppCore core{platform->platform()};
    LockController& controller = core.buildLockController();
};

// One 0.1 s tick on a locked screen with no new input: the deadline check, the lock probe,
// the lid and display probes, the cursor and the three idle measures.
void BM_LockedTick(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) rig.controller.tick();
}
BENCHMARK(BM_LockedTick)->Repetitions(5)->ReportAggregatesOnly(true);

// One reading judged during a scan (30 a second while the camera runs): a face that does not
// match, so the streak starts over each time.
void BM_JudgeReading(benchmark::State& state) {
    Rig rig;
    rig.controller.startScan(false);
    FaceAuthenticator::Reading reading;
    reading.face = true;
    reading.distance = 0.3f;
    reading.attentive = true;
    reading.detail = "yaw 0.00 pitch 0.00 giro 0.00 ojos 0.30/0.30";
    reading.print = FacePrint(128, 0.1f);
    for (auto _ : state) rig.controller.handleReading(reading);
}
BENCHMARK(BM_JudgeReading)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace ojovela
