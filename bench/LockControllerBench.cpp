#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "platform/sim/MemoryPreferences.h"
#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/ScriptedFaceEngine.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimOverlay.h"
#include "platform/sim/SimSession.h"
#include "platform/sim/SimSystemState.h"
#include "platform/sim/VirtualDispatcher.h"
#include "unlock/LockController.h"

namespace ojovela {
namespace {

// The lock controller on the simulated platform, locked, with one enrolled print.
struct Rig {
    Rig() {
        state.followClock(dispatcher.clock());
        state.setScreenLocked(true);
        state.setHidIdleSeconds(30.0);
        desktop.pointer = Point{300, 200};
        store.enroll({{1.0f, 0.0f}}, {{1.0f, 0.0f}});
        capture.frameRate(0);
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
    FaceStore store{folder, log, MatchProfile::original()};
    Prefs prefs{std::make_shared<sim::MemoryPreferencesDomain>()};
    sim::MemorySecretStore secrets;
    sim::SimAccount account;
    PasswordVault vault{dispatcher, log, secrets, account};
    sim::SimSystemState state;
    SystemProbes probes{state, dispatcher.clock()};
    sim::SimInputTaps taps;
    sim::SimTrackpad trackpad;
    sim::SimDesktop desktop;
    InputMonitor input{dispatcher, log, probes, taps, trackpad, desktop};
    sim::SimKeyboardLayouts layouts;
    KeyMapCache keyMaps{dispatcher, log, layouts};
    sim::RecordingKeyPoster poster;
    sim::SimSessionEvents session{dispatcher.main()};
    NoProcessActivity activity;
    sim::ScriptedCaptureSystem capture{dispatcher};
    sim::ScriptedFaceEngine engine{dispatcher.clock()};
    FaceAnalyzer::Timing timing{log};
    sim::SimOverlayPlatform overlay;
    sim::SimWindowSpaceServer spaces;
    sim::RecordingSystemLog systemLog;
    LockController controller{{
        .dispatcher = dispatcher,
        .log = log,
        .store = store,
        .prefs = prefs,
        .vault = vault,
        .probes = probes,
        .input = input,
        .keyMaps = keyMaps,
        .typePassword = nullptr,
        .sessionEvents = session,
        .keyPoster = poster,
        .processActivity = activity,
        .capture = capture,
        .faceEngine = engine,
        .faceTiming = timing,
        .overlay = overlay,
        .spaces = spaces,
        .systemLog = systemLog,
    }};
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
