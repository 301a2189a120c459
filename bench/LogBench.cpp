#include <benchmark/benchmark.h>

#include <filesystem>

#include "base/ThreadDispatch.h"
#include "shell/DiagnosticsLog.h"

namespace ojovela {
namespace {

// The caller's share of a log line: the time, the string and the hand-off to the log queue.
void BM_LogCallerSide(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "ojovela-bench-log";
    std::filesystem::create_directories(folder);
    DiagnosticsLog log(folder / "Ojovela.log", std::make_shared<WorkerQueue>(queues::log, 1),
                       SystemClock::instance());
    for (auto _ : state) {
        log.log("autenticador: distancia 0.083, atento true, parpadeo false");
    }
    log.flush();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LogCallerSide)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace ojovela
