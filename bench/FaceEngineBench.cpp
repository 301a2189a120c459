// The Linux face engine on real photos: this project's analysis (detection on a halved grey
// frame, landmarks, pose, print) against a pipeline written the way dlib's examples do it
// (HOG on the full colour frame, 68 landmarks, the aligned chip, the network), on the same
// 1280 × 720 frames with one face each; and the time to the first frame of the cameras.
//
// The photos are face-api's demo pictures (scripts/fetch-face-model.sh). Each face becomes a
// webcam-like frame: a 16:9 cut around it, four face widths wide, scaled to 1280 × 720.
// Medians are reported as counters, in milliseconds of the calling thread's processor time
// per frame (so other load on the machine does not count); BLAS runs on that one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <time.h>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include "base/Clock.h"
#include "base/ThreadDispatch.h"
#include "face/Camera.h"
#include "face/FaceAnalyzer.h"
#include "platform/linux/face/DlibFaceEngine.h"
#include "platform/linux/face/FileCapture.h"
#include "platform/linux/face/ImageFrames.h"
#include "platform/linux/face/RecognitionNet.h"
#include "platform/linux/face/V4l2Capture.h"
#include "platform/sim/RecordingLog.h"

extern "C" void openblas_set_num_threads(int threads);

namespace ojovela::linux_platform {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Frame cut(const Frame& photo, const Rect& box, double widths) {
    const double faceWidth = box.width * photo.width;
    double w = std::min<double>(photo.width, faceWidth * widths);
    double h = w * 9 / 16;
    if (h > photo.height) h = photo.height, w = h * 16 / 9;
    const double cx = box.midX() * photo.width, cy = (1 - box.midY()) * photo.height;
    const int left = static_cast<int>(std::clamp(cx - w / 2, 0.0, photo.width - w));
    const int top = static_cast<int>(std::clamp(cy - h / 2, 0.0, photo.height - h));
    Frame region = photo;
    region.width = static_cast<int>(w);
    region.height = static_cast<int>(h);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(photo.stride * region.height);
    for (int y = 0; y < region.height; ++y)
        std::copy_n(photo.row(top + y) + left * 4, region.width * 4,
                    bytes->data() + photo.stride * y);
    region.bytes = std::move(bytes);
    return coverFrame(region, 1280, 720);
}

struct Fixture {
    sim::RecordingLog log;
    DlibFaceEngine engine{FaceModels::defaults(), log};
    FaceAnalyzer::Timing timing{log};
    FaceAnalyzer analyzer{engine, timing, SystemClock::instance()};
    std::vector<Frame> frames;

    // The reference pipeline's own models, loaded as dlib's examples load them.
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::shape_predictor predictor;
    std::unique_ptr<RecognitionNet> net;

    Fixture() {
        openblas_set_num_threads(1);
        dlib::deserialize(FaceModels::defaults().landmarks.string()) >> predictor;
        std::string error;
        net = RecognitionNet::load(FaceModels::defaults().recognition, error);
        DlibFaceEngine finder(FaceModels::defaults(), log, 1);
        const std::filesystem::path photos = OJOVELA_BENCH_FACE_PHOTOS;
        for (int i = 1; i <= 6; ++i) {
            auto photo = readImageFrame(photos / ("sample" + std::to_string(i) + ".jpg"), error);
            if (!photo) continue;
            for (const auto& face :
                 finder.detectFaces(*photo).value_or(std::vector<FaceObservation>{})) {
                Frame frame = cut(*photo, face.boundingBox, 4);
                const auto found = engine.detectFaces(frame);
                if (found && found->size() == 1 && analyzer.analyze(frame, true))
                    frames.push_back(frame);
            }
        }
    }

    std::optional<FacePrint> reference(const Frame& frame) {
        dlib::matrix<dlib::rgb_pixel> image(frame.height, frame.width);
        for (int y = 0; y < frame.height; ++y) {
            const auto* p = frame.row(y);
            for (int x = 0; x < frame.width; ++x, p += 4)
                image(y, x) = dlib::rgb_pixel(p[2], p[1], p[0]);
        }
        const auto faces = detector(image);
        if (faces.empty()) return std::nullopt;
        const auto shape = predictor(image, faces[0]);
        dlib::matrix<dlib::rgb_pixel> chip;
        dlib::extract_image_chip(image, dlib::get_face_chip_details(shape, 150, 0.25), chip);
        return net->compute(chip);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Both pipelines, frame by frame, in one run.
void BM_AnalyzeVersusReference(benchmark::State& state) {
    auto& f = fixture();
    if (f.frames.empty() || !f.net) {
        state.SkipWithError("no photos or no recognition model (scripts/fetch-face-model.sh)");
        return;
    }
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (const auto& frame : f.frames) {
            double start = threadMilliseconds();
            benchmark::DoNotOptimize(f.analyzer.analyze(frame, true));
            ours.push_back(threadMilliseconds() - start);
            start = threadMilliseconds();
            benchmark::DoNotOptimize(f.reference(frame));
            theirs.push_back(threadMilliseconds() - start);
        }
    }
    state.counters["frames"] = static_cast<double>(f.frames.size());
    state.counters["analyze_median_ms"] = median(ours);
    state.counters["reference_median_ms"] = median(theirs);
    state.counters["ratio"] = median(ours) / median(theirs);
}
BENCHMARK(BM_AnalyzeVersusReference)->Unit(benchmark::kMillisecond)->Iterations(3);

// The steps of the project's analysis, for the record.
void BM_Steps(benchmark::State& state) {
    auto& f = fixture();
    if (f.frames.empty()) {
        state.SkipWithError("no photos");
        return;
    }
    std::vector<double> detect, describe;
    for (auto _ : state) {
        for (const auto& frame : f.frames) {
            double start = threadMilliseconds();
            const auto faces = f.engine.detectFaces(frame);
            detect.push_back(threadMilliseconds() - start);
            start = threadMilliseconds();
            benchmark::DoNotOptimize(f.engine.describeFace(frame, faces->front(), true));
            describe.push_back(threadMilliseconds() - start);
        }
    }
    state.counters["detect_and_pose_median_ms"] = median(detect);
    state.counters["landmarks_and_print_median_ms"] = median(describe);
}
BENCHMARK(BM_Steps)->Unit(benchmark::kMillisecond)->Iterations(3);

// The frame moved `dx` pixels sideways, the uncovered edge repeated: a head drifting in view.
Frame shifted(const Frame& frame, int dx, Date at) {
    Frame moved = frame;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(frame.stride * frame.height);
    for (int y = 0; y < frame.height; ++y) {
        const auto* from = frame.row(y);
        auto* to = bytes->data() + frame.stride * y;
        for (int x = 0; x < frame.width; ++x) {
            const int source = std::clamp(x - dx, 0, frame.width - 1);
            std::copy_n(from + source * 4, 4, to + x * 4);
        }
    }
    moved.bytes = std::move(bytes);
    moved.timestamp = at;
    return moved;
}

float printDistance(const FacePrint& a, const FacePrint& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return static_cast<float>(std::sqrt(sum));
}

// A stream per photo (the face drifting 6 pixels a frame at 15 frames per second), analysed
// with the face searched near the last one and, on the same frames, with a full search of
// every frame. Both must read the same faces: the counters give the largest box and print
// differences and the frames where only one of them found a face.
void BM_TrackedVersusFullSearch(benchmark::State& state) {
    auto& f = fixture();
    if (f.frames.empty()) {
        state.SkipWithError("no photos");
        return;
    }
    DlibFaceEngine fullEngine(FaceModels::defaults(), f.log, DlibFaceEngine::defaultShrink, 1);
    FaceAnalyzer full{fullEngine, f.timing, SystemClock::instance()};
    std::vector<double> tracked, searched;
    double boxDifference = 0, printDifference = 0, disagreements = 0, differentBoxes = 0;
    std::vector<double> printDistances, fullSteps;  // tracked against full; full frame to frame
    double at = 1000;
    for (auto _ : state) {
        for (const auto& photo : f.frames) {
            std::optional<FacePrint> previous;
            for (int i = 0; i < 15; ++i) {
                const Frame frame = shifted(photo, 6 * i, Date(at += 1.0 / 15));
                double start = threadMilliseconds();
                const auto ours = f.analyzer.analyze(frame, true);
                tracked.push_back(threadMilliseconds() - start);
                start = threadMilliseconds();
                const auto theirs = full.analyze(frame, true);
                searched.push_back(threadMilliseconds() - start);
                if (ours.has_value() != theirs.has_value()) ++disagreements;
                if (theirs && theirs->print && previous)
                    fullSteps.push_back(printDistance(*theirs->print, *previous));
                if (theirs) previous = theirs->print;
                if (!ours || !theirs) continue;
                const double d = std::max(std::abs(ours->box.x - theirs->box.x),
                                          std::abs(ours->box.width - theirs->box.width));
                boxDifference = std::max(boxDifference, d);
                if (d > 0.005) ++differentBoxes;
                if (ours->print && theirs->print)
                    printDistances.push_back(printDistance(*ours->print, *theirs->print));
            }
        }
    }
    std::vector<double> sorted = tracked;
    std::sort(sorted.begin(), sorted.end());
    state.counters["frames"] = static_cast<double>(tracked.size());
    state.counters["tracked_median_ms"] = median(tracked);
    state.counters["tracked_p95_ms"] = sorted[sorted.size() * 95 / 100];
    state.counters["full_search_median_ms"] = median(searched);
    state.counters["ratio"] = median(tracked) / median(searched);
    state.counters["max_box_difference"] = boxDifference;
    std::sort(printDistances.begin(), printDistances.end());
    if (!printDistances.empty()) printDifference = printDistances.back();
    state.counters["max_print_distance"] = printDifference;
    state.counters["p95_print_distance"] =
        printDistances.empty() ? 0 : printDistances[printDistances.size() * 95 / 100];
    state.counters["frames_with_another_box"] = differentBoxes;
    // The same face, 6 pixels further, searched in full: how much prints vary anyway.
    std::sort(fullSteps.begin(), fullSteps.end());
    if (!fullSteps.empty()) {
        state.counters["full_frame_to_frame_p95_print_distance"] =
            fullSteps[fullSteps.size() * 95 / 100];
        state.counters["full_frame_to_frame_max_print_distance"] = fullSteps.back();
    }
    state.counters["disagreements"] = disagreements;
}
BENCHMARK(BM_TrackedVersusFullSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

// From `start` to the first frame on the camera queue, for a capture system.
double firstFrame(CaptureSystem& capture, Dispatcher& dispatcher, sim::RecordingLog& log) {
    std::mutex mutex;
    std::condition_variable arrived;
    bool got = false;
    Camera camera(dispatcher, log, capture);
    camera.setOnFrame([&](const Frame&) {
        std::lock_guard lock(mutex);
        got = true;
        arrived.notify_all();
    });
    const auto start = Clock::now();
    camera.start();
    std::unique_lock lock(mutex);
    const bool ok = arrived.wait_for(lock, std::chrono::seconds(10), [&] { return got; });
    const double ms = millisecondsSince(start);
    lock.unlock();
    camera.stop();
    camera.queue().sync([] {});
    return ok ? ms : -1;
}

void BM_FileCameraFirstFrame(benchmark::State& state) {
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher(main);
    sim::RecordingLog log;
    std::vector<double> times;
    for (auto _ : state) {
        FileCaptureSystem capture(dispatcher, log,
                                  std::string(OJOVELA_BENCH_FACE_PHOTOS) + "/sample2.jpg");
        times.push_back(firstFrame(capture, dispatcher, log));
    }
    state.counters["first_frame_median_ms"] = median(times);
}
BENCHMARK(BM_FileCameraFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_V4l2FirstFrame(benchmark::State& state) {
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher(main);
    sim::RecordingLog log;
    V4l2CaptureSystem capture(dispatcher, log);
    if (capture.devices().empty()) {
        state.SkipWithError("no V4L2 camera on this machine");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) times.push_back(firstFrame(capture, dispatcher, log));
    state.counters["first_frame_median_ms"] = median(times);
}
BENCHMARK(BM_V4l2FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ojovela::linux_platform
