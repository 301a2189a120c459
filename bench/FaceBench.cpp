// The face pipeline's own per-frame work, with the face engine's models replaced by a script:
// what the core adds on top of detection, landmarks and print.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <random>

#include "enrollment/EnrollmentModel.h"
#include "face/FaceAnalyzer.h"
#include "face/FaceAuthenticator.h"
#include "face/FaceTrack.h"
#include "platform/sim/HeadScript.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/ScriptedFaceEngine.h"
#include "platform/sim/VirtualDispatcher.h"

namespace ojovela {
namespace {

FacePrint randomPrint(std::mt19937& random) {
    std::normal_distribution<float> normal;
    FacePrint print(128);
    for (auto& v : print) v = normal(random);
    return print;
}

struct Fixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ojovela-bench-" + std::to_string(::getpid()));
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    FaceStore store{folder, log, MatchProfile::resnet128()};
    sim::ScriptedCaptureSystem capture{dispatcher};
    sim::ScriptedFaceEngine engine{dispatcher.clock()};
    FaceAnalyzer::Timing timing{log};
    std::mt19937 random{7};

    Fixture() {
        FaceScan first, second;
        for (int i = 0; i < 39; ++i) first.push_back(randomPrint(random));
        for (int i = 0; i < 39; ++i) second.push_back(randomPrint(random));
        store.enroll(first, second);
        sim::FacePose pose;
        pose.print = randomPrint(random);
        engine.show(pose);
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

void BM_AnalyzeFrame(benchmark::State& state) {
    Fixture f;
    FaceAnalyzer analyzer(f.engine, f.timing, f.dispatcher.clock());
    Frame frame;
    frame.width = 1280;
    frame.height = 720;
    frame.stride = 1280 * 4;
    frame.bytes = std::make_shared<const std::vector<std::uint8_t>>(frame.stride * 720);
    for (auto _ : state) benchmark::DoNotOptimize(analyzer.analyze(frame, true));
}
BENCHMARK(BM_AnalyzeFrame);

// One frame through camera, analyzer, blink state, 78-print distance and main-thread delivery.
void BM_AuthenticatorFrame(benchmark::State& state) {
    Fixture f;
    FaceAuthenticator authenticator(f.dispatcher, f.log, f.capture, f.engine, f.timing, f.store);
    int readings = 0;
    authenticator.onReading = [&](const FaceAuthenticator::Reading&) { ++readings; };
    authenticator.start();
    f.dispatcher.runUntilIdle();
    for (auto _ : state) f.dispatcher.runNext();
    benchmark::DoNotOptimize(readings);
    f.log.take();
}
BENCHMARK(BM_AuthenticatorFrame);

// The face track that binds a blink to the matching face: one frame of a face that moves a
// little and blinks now and then, so every step of the track and the blink is exercised.
void BM_FaceTrackFrame(benchmark::State& state) {
    FaceTrack track;
    FaceSample sample;
    sample.faceHeight = 1.0;
    Date time(1000);
    int i = 0;
    for (auto _ : state) {
        sample.box = {0.3 + 0.002 * (i % 10), 0.25, 0.4, 0.5};
        sample.eyeOpenness = (i % 40 == 20 || i % 40 == 21) ? 0.1 : 0.3;
        time = time + 1.0 / 30;
        track.add(sample, time);
        benchmark::DoNotOptimize(track.blinked(time));
        ++i;
    }
}
BENCHMARK(BM_FaceTrackFrame);

// One frame of an enrollment scan: analysis, sector bookkeeping, ticks on the main thread.
void BM_EnrollmentFrame(benchmark::State& state) {
    Fixture f;
    EnrollmentModel model(EnrollmentModel::Mode::face, f.dispatcher, f.log, f.capture, f.engine,
                          f.timing, f.store);
    model.start();
    // A head held to one side: the scan never completes and every frame re-tests the ticks
    // and, with its sector full, asks for a print.
    f.engine.play(sim::HeadScript().still(0.5).look(90, 0.3, 1e9));
    f.dispatcher.runUntilIdle();
    for (auto _ : state) f.dispatcher.runNext();
}
BENCHMARK(BM_EnrollmentFrame);

}  // namespace
}  // namespace ojovela
