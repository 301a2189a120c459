// Resident memory over a run of scans, as the lock screen's scans use the camera layer and the
// engine: one camera started and stopped per scan, each frame analysed with its print on the
// camera queue, the resident size read after each scan. Prints the curve, then how far the
// last scans sit above the first one. The allocator's arena count is the process's own; run
// it with MALLOC_ARENA_MAX=16 to stand for a machine with more cores.
//   ojovela_scan_memory_bench [SOURCE] [SCANS] [FRAMES_PER_SCAN]      (not run by the tests)
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

#include "base/ThreadDispatch.h"
#include "face/Camera.h"
#include "platform/linux/face/DlibFaceEngine.h"
#include "platform/linux/face/FileCapture.h"
#include "platform/sim/RecordingLog.h"

namespace ojovela::linux_platform {
namespace {

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024;
    return 0;
}

struct Scanner {
    sim::RecordingLog log;
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher{main};
    FileCaptureSystem capture;
    // OJOVELA_FULL_SEARCH=1 searches every frame in full, for comparison.
    DlibFaceEngine engine{
        FaceModels::defaults(), log, DlibFaceEngine::defaultShrink,
        std::getenv("OJOVELA_FULL_SEARCH") ? 1 : DlibFaceEngine::defaultFullSearchEvery};
    Camera camera{dispatcher, log, capture};
    std::mutex mutex;
    std::condition_variable done;
    int analysed = 0;
    int wanted = 0;

    Scanner(const std::string& source, double rate) : capture(dispatcher, log, source, rate) {
        camera.setOnFrame([this](const Frame& frame) { analyse(frame); });
    }

    void analyse(const Frame& frame) {
        if (const auto faces = engine.detectFaces(frame); faces && !faces->empty())
            engine.describeFace(frame, faces->front(), true);
        std::lock_guard lock(mutex);
        ++analysed;
        done.notify_all();
    }

    bool scan(int frames) {
        {
            std::lock_guard lock(mutex);
            analysed = 0;
            wanted = frames;
        }
        camera.start();
        std::unique_lock lock(mutex);
        const bool ok =
            done.wait_for(lock, std::chrono::seconds(30), [this] { return analysed >= wanted; });
        lock.unlock();
        camera.stop();
        camera.queue().sync([] {});
        return ok;
    }
};

}  // namespace
}  // namespace ojovela::linux_platform

int main(int argc, char** argv) {
    using namespace ojovela::linux_platform;
    const std::string source =
        argc > 1 ? argv[1] : std::string(OJOVELA_BENCH_FACE_PHOTOS) + "/sample2.jpg";
    const int scans = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    const int frames = argc > 3 ? std::max(1, std::atoi(argv[3])) : 12;
    Scanner scanner(source, 30);
    std::printf("antes de cargar los modelos: %.1f MB\n", residentMegabytes());
    if (!scanner.engine.hasLandmarks() || !scanner.engine.hasRecognition()) {
        std::fprintf(stderr, "faltan los modelos (objetivo ojovela_face_model)\n");
        return 1;
    }
    std::printf("modelos cargados: %.1f MB\n", residentMegabytes());
    double first = 0, highest = 0, last = 0;
    for (int i = 1; i <= scans; ++i) {
        if (!scanner.scan(frames)) {
            std::fprintf(stderr, "escaneo %d: la cámara no dio %d imágenes en 30 s\n", i, frames);
            return 1;
        }
        last = residentMegabytes();
        if (i == 1) first = last;
        highest = std::max(highest, last);
        std::printf("escaneo %2d: %.1f MB\n", i, last);
        std::fflush(stdout);
    }
    std::printf("primer escaneo %.1f MB, último %.1f MB (%+.1f), máximo %.1f MB (%+.1f)\n", first,
                last, last - first, highest, highest - first);
    return 0;
}
