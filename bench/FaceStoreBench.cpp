#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "platform/sim/RecordingLog.h"
#include "store/FaceStore.h"

namespace ojovela {
namespace {

FacePrint randomPrint(std::mt19937& random, std::size_t length) {
    std::normal_distribution<float> normal;
    FacePrint print(length);
    for (auto& v : print) v = normal(random);
    return print;
}

FaceScan randomScan(std::mt19937& random, std::size_t count, std::size_t length) {
    FaceScan scan;
    for (std::size_t i = 0; i < count; ++i) scan.push_back(randomPrint(random, length));
    return scan;
}

// A full store: 78 enrolled prints, 40 learned and four glasses sets of 39.
void BM_DistanceFullStore(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    const auto folder = std::filesystem::temp_directory_path() / "ojovela-bench-store";
    sim::RecordingLog log;
    std::mt19937 random(11);
    {
        FaceStore store(folder, log, MatchProfile::original());
        store.enroll(randomScan(random, 39, length), randomScan(random, 39, length));
        for (int i = 0; i < 40; ++i) store.learnView(randomPrint(random, length));
        for (int i = 0; i < 4; ++i) store.appendGlasses(randomScan(random, 39, length));
        const FacePrint probe = randomPrint(random, length);
        for (auto _ : state) benchmark::DoNotOptimize(store.distance(probe));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DistanceFullStore)->Arg(128)->Arg(512)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace ojovela
