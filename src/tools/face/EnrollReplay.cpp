// Plays a synthetic head turn through the file camera into a real face enrollment, with the real
// engine, then takes the test window's readings on other pictures.
//
//   ojovela-enroll-replay sequence PHOTO FACE FOLDER [--yaw=DEG] [--pitch=DEG]
//   ojovela-enroll-replay run PHOTO FACE [--other=PHOTO:FACE]... [--yaw=DEG] [--pitch=DEG]
//                             [--rate=FPS] [--keep=FOLDER] [--no-rewind]
//
// FACE counts the faces of PHOTO from the left, from 0. `sequence` writes the frames (JPEG) of
// one enrollment: a still start and a circle of the head, twice. `run` makes that sequence,
// enrolls from it as the enrollment window does (pressing "Continuar" after the first scan),
// and prints the prints kept per direction sector, the time each scan took, the agreement of
// the two scans and then the readings of the test window for other frames of the same face
// and for the faces given with --other.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/Format.h"
#include "base/ThreadDispatch.h"
#include "enrollment/EnrollmentModel.h"
#include "face/FaceAuthenticator.h"
#include "platform/linux/face/DlibFaceEngine.h"
#include "platform/linux/face/FileCapture.h"
#include "platform/linux/face/ImageFrames.h"
#include "store/FaceStore.h"
#include "tools/face/HeadTurnSequence.h"

using namespace ojovela;
using namespace ojovela::linux_platform;

namespace {

constexpr int stillFrames = 20;
constexpr int framesPerCircle = 60;
constexpr int circles = 2;
constexpr double defaultYaw = 35;
constexpr double defaultPitch = 20;
// Longer than any scan may take; a scan that has not completed by then is reported as such.
constexpr double scanLimit = 90;
constexpr int readingsPerSource = 12;

class StderrLog final : public Log {
  public:
    void log(std::string_view message) override {
        std::lock_guard lock(mutex_);
        std::cerr << "registro: " << message << "\n";
    }

  private:
    std::mutex mutex_;
};

// The engine, counting the frames it analyses and the spread of the head's turn and tilt
// that the analyzer will see in them.
class MeasuringEngine final : public FaceEngine {
  public:
    explicit MeasuringEngine(FaceEngine& engine) : engine_(engine) {}

    std::optional<std::vector<FaceObservation>> detectFaces(const Frame& frame) override {
        ++frames;
        return engine_.detectFaces(frame);
    }
    std::optional<FaceDetails> describeFace(const Frame& frame, const FaceObservation& face,
                                            bool wantPrint) override {
        auto details = engine_.describeFace(frame, face, wantPrint);
        if (details && details->landmarks && details->landmarks->leftEye &&
            details->landmarks->rightEye && details->landmarks->nose &&
            details->landmarks->outerLips) {
            const auto& m = *details->landmarks;
            const auto measures =
                FaceAnalyzer::measure(*m.leftEye, *m.rightEye, *m.nose, *m.outerLips);
            std::lock_guard lock(mutex_);
            turns.push_back(measures.turn);
            tilts.push_back(measures.tilt);
        }
        return details;
    }
    MatchProfile matchProfile() const override { return engine_.matchProfile(); }
    void prepare() override { engine_.prepare(); }

    // Takes what was measured since the last call.
    void take(std::vector<double>& turnsOut, std::vector<double>& tiltsOut, int& framesOut) {
        std::lock_guard lock(mutex_);
        turnsOut = std::exchange(turns, {});
        tiltsOut = std::exchange(tilts, {});
        framesOut = frames.exchange(0);
    }

  private:
    FaceEngine& engine_;
    std::mutex mutex_;
    std::vector<double> turns, tilts;
    std::atomic<int> frames = 0;
};

// The file camera, played from the first picture of the next folder every time the camera
// starts: a user who begins each scan looking straight, as the screens ask, and who sits a
// little differently for the second scan. (The file player itself goes on where it stopped,
// which for a second scan means in the middle of a circle.)
class RewindingCapture final : public CaptureSystem {
  public:
    RewindingCapture(FileCaptureSystem& files, std::vector<std::filesystem::path> takes)
        : files_(files), takes_(std::move(takes)) {}

    CameraAuthorization authorizationStatus() const noexcept override {
        return files_.authorizationStatus();
    }
    void requestAccess(std::function<void(bool)> completion) override {
        files_.requestAccess(std::move(completion));
    }
    std::vector<CaptureDevice> devices() const override { return files_.devices(); }
    CameraOpening open(const CaptureDevice& device, StreamSettings settings) override {
        auto opened = files_.open(device, settings);
        if (!opened.stream) return opened;
        return {std::make_unique<Stream>(*this, device, std::move(settings)), {}};
    }

  private:
    // Only names the device; each start opens the next take afresh.
    class Stream final : public CameraStream {
      public:
        Stream(RewindingCapture& owner, CaptureDevice device, StreamSettings settings)
            : owner_(owner), device_(std::move(device)), settings_(std::move(settings)) {}
        bool isRunning() const override { return playing_ && playing_->isRunning(); }
        void start() override {
            if (isRunning()) return;
            playing_.reset();
            CaptureDevice take = device_;
            take.uniqueID = owner_.takes_[owner_.started_++ % owner_.takes_.size()].string();
            auto opened = owner_.files_.open(take, settings_);
            if (!opened.stream) return;
            playing_ = std::move(opened.stream);
            playing_->start();
        }
        void stop() override {
            if (playing_) playing_->stop();
        }

      private:
        RewindingCapture& owner_;
        const CaptureDevice device_;
        const StreamSettings settings_;
        std::unique_ptr<CameraStream> playing_;
    };

    FileCaptureSystem& files_;
    const std::vector<std::filesystem::path> takes_;
    std::size_t started_ = 0;  // camera queue
};

// How the user sits for one scan, against the first: the reach of the circle, the light, and
// where the head is in the picture.
struct Take {
    double reach = 1;
    double gain = 1;
    double zoom = 1;
    double dx = 0, dy = 0;  // scene pixels
};
constexpr Take firstTake{};
constexpr Take secondTake{0.9, 0.85, 0.93, 16, -10};

Frame placed(const Frame& frame, const Take& take) {
    if (take.zoom == 1 && take.dx == 0 && take.dy == 0) return frame;
    const cv::Mat bgra(frame.height, frame.width, CV_8UC4,
                       const_cast<std::uint8_t*>(frame.bytes->data()), frame.stride);
    cv::Mat moved;
    cv::Mat affine =
        cv::getRotationMatrix2D(cv::Point2f(frame.width / 2.0f, frame.height / 2.0f), 0, take.zoom);
    affine.at<double>(0, 2) += take.dx;
    affine.at<double>(1, 2) += take.dy;
    cv::warpAffine(bgra, moved, affine, bgra.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    Frame out = frame;
    out.bytes = std::make_shared<std::vector<std::uint8_t>>(moved.datastart, moved.dataend);
    out.stride = moved.step;
    return out;
}

struct Options {
    std::string photo;
    int face = 0;
    std::string folder;  // sequence only
    double yaw = defaultYaw, pitch = defaultPitch, rate = 10;
    std::vector<std::pair<std::string, int>> others;
    std::string keep;
    bool rewind = true;
};

bool parseNumber(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    return std::from_chars(text.data(), end, value).ptr == end;
}

bool parseFace(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    return std::from_chars(text.data(), end, value).ptr == end && value >= 0;
}

std::optional<Options> parse(const std::vector<std::string>& args, bool sequence) {
    Options o;
    std::vector<std::string> plain;
    for (const auto& a : args) {
        const auto value = [&](const char* flag) -> std::optional<std::string> {
            const std::string prefix = flag;
            if (!a.starts_with(prefix)) return std::nullopt;
            return a.substr(prefix.size());
        };
        if (auto v = value("--yaw=")) {
            if (!parseNumber(*v, o.yaw)) return std::nullopt;
        } else if (auto v = value("--pitch=")) {
            if (!parseNumber(*v, o.pitch)) return std::nullopt;
        } else if (auto v = value("--rate=")) {
            if (!parseNumber(*v, o.rate) || !(o.rate > 0)) return std::nullopt;
        } else if (a == "--no-rewind") {
            o.rewind = false;
        } else if (auto v = value("--keep=")) {
            o.keep = *v;
        } else if (auto v = value("--other=")) {
            const auto colon = v->rfind(':');
            int face = 0;
            if (colon == std::string::npos || !parseFace(v->substr(colon + 1), face))
                return std::nullopt;
            o.others.emplace_back(v->substr(0, colon), face);
        } else if (a.starts_with("--")) {
            return std::nullopt;
        } else {
            plain.push_back(a);
        }
    }
    if (plain.size() != (sequence ? 3u : 2u) || !parseFace(plain[1], o.face)) return std::nullopt;
    o.photo = plain[0];
    if (sequence) o.folder = plain[2];
    return o;
}

std::optional<HeadTurnRenderer> rendererFor(FaceEngine& engine, const std::string& photo, int face,
                                            bool straighten = true) {
    std::string error;
    const auto frame = readImageFrame(photo, error);
    if (!frame) {
        std::cerr << "ojovela-enroll-replay: " << error << "\n";
        return std::nullopt;
    }
    auto renderer = HeadTurnRenderer::fromPhoto(engine, *frame, face, error);
    if (!renderer) {
        std::cerr << "ojovela-enroll-replay: " << photo << ": " << error << "\n";
    } else if (straighten && !renderer->straighten(engine)) {
        std::cerr << "ojovela-enroll-replay: " << photo << ": la cara no se deja enderezar\n";
        return std::nullopt;
    }
    return renderer;
}

bool writeFrame(const Frame& frame, const std::filesystem::path& file) {
    const cv::Mat bgra(frame.height, frame.width, CV_8UC4,
                       const_cast<std::uint8_t*>(frame.bytes->data()), frame.stride);
    return cv::imwrite(file.string(), bgra, {cv::IMWRITE_JPEG_QUALITY, 92});
}

std::string numbered(int i) {
    std::string digits = std::to_string(i);
    return std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits;
}

bool writeSequence(const HeadTurnRenderer& renderer, const Options& o,
                   const std::filesystem::path& folder, const Take& take = firstTake) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const double yaw = o.yaw * take.reach, pitch = o.pitch * take.reach;
    const auto plan = circlePlan(stillFrames, framesPerCircle, circles, yaw, pitch);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const Frame frame = renderer.render(plan[i].yaw, plan[i].pitch, take.gain);
        if (!writeFrame(placed(frame, take),
                        folder / ("frame-" + numbered(static_cast<int>(i)) + ".jpg")))
            return false;
    }
    std::cout << "secuencia: " << plan.size() << " fotogramas (" << circles << " veces "
              << stillFrames << " quietos y un círculo de " << framesPerCircle << "), giro ±" << yaw
              << "°, cabeceo ±" << pitch << "°, luz ×" << take.gain << ", escala ×" << take.zoom
              << ", desplazada (" << take.dx << ", " << take.dy
              << ") px (la cara de la foto, enderezada " << fixed(renderer.yawOffset(), 1)
              << "°), en " << folder.string() << "\n";
    return true;
}

// Other pictures of the same face than the enrollment's: directions between those of the
// circle, at two thirds of its reach, in a dimmer and a brighter light.
bool writeHeldOut(const HeadTurnRenderer& renderer, const Options& o,
                  const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int k = 0; k < 8; ++k) {
        const double angle = (k * 45 + 22.5) * std::numbers::pi / 180;
        const double gain = k % 2 ? 0.7 : 1.25;
        if (!writeFrame(renderer.render(o.yaw * 2 / 3 * std::sin(angle),
                                        o.pitch * 2 / 3 * std::cos(angle), gain),
                        folder / ("frame-" + numbered(k) + ".jpg")))
            return false;
    }
    return true;
}

std::string range(std::vector<double> values) {
    if (values.empty()) return "—";
    std::sort(values.begin(), values.end());
    return fixed3(values.front()) + " a " + fixed3(values.back()) + " (mediana " +
           fixed3(values[values.size() / 2]) + ")";
}

struct ScanResult {
    bool completed = false;
    double seconds = 0;
    int frames = 0;
    double progress = 0;  // lit by the head, before the completion lit the rest
    EnrollmentModel::Ticks lit{};
    std::vector<double> turns, tilts;
};

void printScan(int index, const ScanResult& scan, const std::map<int, int>& sectors) {
    std::cout << "escaneo " << index + 1 << ": "
              << (scan.completed ? "completo en " : "sin completar tras ") << fixed(scan.seconds, 1)
              << " s, " << scan.frames << " fotogramas analizados; la cabeza encendió al menos "
              << fixed(scan.progress * 100, 0) << " % de las marcas\n";
    std::string unlit;
    for (int i = 0; i < EnrollmentModel::tickCount; ++i) {
        if (!scan.lit[i]) unlit += " " + std::to_string(i * 3) + "°";
    }
    if (!unlit.empty()) std::cout << "  marcas que la cabeza no encendió:" << unlit << "\n";
    int total = 0;
    std::string line;
    for (int sector = EnrollmentModel::centreSector; sector < EnrollmentModel::sectorCount;
         ++sector) {
        const auto it = sectors.find(sector);
        const int count = it == sectors.end() ? 0 : it->second;
        total += count;
        line +=
            (sector == EnrollmentModel::centreSector ? "centro "
                                                     : " · " + std::to_string(sector * 30) + "° ") +
            std::to_string(count);
    }
    std::cout << "  huellas por sector (" << total << "): " << line << "\n";
    std::cout << "  giro medido: " << range(scan.turns) << "\n";
    std::cout << "  inclinación medida: " << range(scan.tilts) << "\n";
}

struct ReadingSummary {
    int readings = 0, faces = 0, matches = 0;
    std::vector<double> distances;
};

ReadingSummary readingsOf(Dispatcher& dispatcher, RunLoopMainQueue& main, Log& log,
                          FaceEngine& engine, FaceAnalyzer::Timing& timing, const FaceStore& store,
                          const std::filesystem::path& source, double rate) {
    FileCaptureSystem capture(dispatcher, log, source, rate);
    ReadingSummary summary;
    FaceAuthenticator auth(dispatcher, log, capture, engine, timing, store);
    auth.onReading = [&](const FaceAuthenticator::Reading& r) {
        if (summary.readings >= readingsPerSource) return;
        ++summary.readings;
        summary.faces += r.face;
        summary.matches += r.match;
        if (r.distance) summary.distances.push_back(*r.distance);
        if (summary.readings == readingsPerSource) main.quit();
    };
    auth.start();
    // A source that gives too few readings ends with what it gave; the timer outlives the run.
    auto waiting = std::make_shared<bool>(true);
    main.after(scanLimit, [&main, waiting] {
        if (*waiting) main.quit();
    });
    main.run();
    *waiting = false;
    auth.stop();
    return summary;
}

void printReadings(const std::string& label, const ReadingSummary& s) {
    // The verdict line of the test window, for most of the readings.
    const char* verdict = s.faces * 2 <= s.readings ? "No se ve ninguna cara"
                          : s.matches * 2 > s.faces ? "Eres tú"
                                                    : "No coincide";
    std::cout << "  " << label << ": " << s.readings << " lecturas, " << s.faces << " con cara, "
              << s.matches << " coinciden; diferencia " << range(s.distances) << " → " << verdict
              << "\n";
}

int sequence(const std::vector<std::string>& args) {
    const auto o = parse(args, true);
    if (!o) {
        std::cerr << "uso: ojovela-enroll-replay sequence FOTO CARA CARPETA [--yaw=G] "
                     "[--pitch=G]\n";
        return 2;
    }
    StderrLog log;
    DlibFaceEngine engine(FaceModels::defaults(), log);
    const auto renderer = rendererFor(engine, o->photo, o->face);
    if (!renderer) return 1;
    return writeSequence(*renderer, *o, o->folder) ? 0 : 1;
}

// Two scans of a real enrollment over the file camera, as the user would make them: each ends
// when it completes, fails or runs out of time.
struct Replay {
    std::array<std::map<int, int>, 2> sectors;
    std::array<ScanResult, 2> scans;
};

Replay replayEnrollment(RunLoopMainQueue& main, ThreadDispatcher& dispatcher, Log& log,
                        CaptureSystem& capture, MeasuringEngine& engine,
                        FaceAnalyzer::Timing& timing, FaceStore& store) {
    Replay replay;
    auto& sectors = replay.sectors;
    auto& scans = replay.scans;
    std::mutex sectorsMutex;
    using Clock = std::chrono::steady_clock;
    auto began = Clock::now();
    int current = 0;
    {
        EnrollmentModel model(EnrollmentModel::Mode::face, dispatcher, log, capture, engine, timing,
                              store);
        model.observePrints([&](int scan, int sector) {
            std::lock_guard lock(sectorsMutex);
            ++sectors[scan][sector];
        });
        const auto endScan = [&](bool completed) {
            auto& scan = scans[current];
            scan.completed = completed;
            scan.seconds = std::chrono::duration<double>(Clock::now() - began).count();
            engine.take(scan.turns, scan.tilts, scan.frames);
        };
        // Ends the run when a scan has not completed in time.
        auto deadline = std::make_shared<int>(0);
        const auto armDeadline = [&, deadline] {
            const int mine = ++*deadline;
            main.after(scanLimit, [&, deadline, mine] {
                if (*deadline != mine) return;
                endScan(false);
                main.quit();
            });
        };
        Connection watch = model.ticks.changed.connect([&](const auto&, const Animation&) {
            // The completion lights all ticks at once: the scan is over.
            auto& scan = scans[current];
            if (model.progress() < 1) {
                scan.progress = model.progress();
                scan.lit = model.ticks.get();
            } else if (!scan.completed) {
                endScan(true);
            }
        });
        Connection steps =
            model.step.changed.connect([&](EnrollmentModel::Step step, const Animation&) {
                if (step == EnrollmentModel::Step::firstDone) {
                    ++*deadline;
                    current = 1;
                    // The user reads the screen and presses "Continuar".
                    main.after(0.5, [&] {
                        began = Clock::now();
                        armDeadline();
                        model.continueScan();
                    });
                } else if (step == EnrollmentModel::Step::finished ||
                           step == EnrollmentModel::Step::failed) {
                    ++*deadline;
                    main.quit();
                }
            });
        began = Clock::now();
        armDeadline();
        model.start();
        main.run();
        model.stop();
    }

    return replay;
}

int run(const std::vector<std::string>& args) {
    const auto o = parse(args, false);
    if (!o) {
        std::cerr << "uso: ojovela-enroll-replay run FOTO CARA [--other=FOTO:CARA]... "
                     "[--yaw=G] [--pitch=G] [--rate=N] [--keep=CARPETA] [--no-rewind]\n";
        return 2;
    }
    std::filesystem::path work = o->keep;
    if (work.empty()) {
        std::string pattern = std::filesystem::temp_directory_path() / "ojovela-enroll-XXXXXX";
        if (!mkdtemp(pattern.data())) return 1;
        work = pattern;
    }
    StderrLog log;
    DlibFaceEngine real(FaceModels::defaults(), log);
    if (!real.hasRecognition()) {
        std::cerr << "ojovela-enroll-replay: sin modelo de huellas\n";
        return 1;
    }
    MeasuringEngine engine(real);
    const auto renderer = rendererFor(real, o->photo, o->face);
    if (!renderer || !writeSequence(*renderer, *o, work / "sequence") ||
        (o->rewind && !writeSequence(*renderer, *o, work / "sequence-2", secondTake)) ||
        !writeHeldOut(*renderer, *o, work / "held-out"))
        return 1;
    std::vector<std::pair<std::string, std::filesystem::path>> others;
    for (std::size_t i = 0; i < o->others.size(); ++i) {
        const auto& [photo, face] = o->others[i];
        const auto other = rendererFor(real, photo, face, false);
        if (!other) return 1;
        const auto file = work / ("other-" + std::to_string(i) + ".jpg");
        if (!writeFrame(other->scene(), file)) return 1;
        others.emplace_back(
            std::filesystem::path(photo).filename().string() + " cara " + std::to_string(face),
            file);
    }

    RunLoopMainQueue main;
    ThreadDispatcher dispatcher(main);
    FileCaptureSystem files(dispatcher, log, work / "sequence", o->rate);
    RewindingCapture rewinding(files, {work / "sequence", work / "sequence-2"});
    CaptureSystem& capture = o->rewind ? static_cast<CaptureSystem&>(rewinding) : files;
    FaceAnalyzer::Timing timing(log);
    FaceStore store(work / "store", log, real.matchProfile());
    const auto [sectors, scans] =
        replayEnrollment(main, dispatcher, log, capture, engine, timing, store);
    for (int i = 0; i < 2; ++i) printScan(i, scans[i], sectors[i]);
    const auto contents = store.contents();
    if (store.isEnrolled()) {
        std::cout << "acuerdo de los escaneos: " << fixed3(contents->baseDistance)
                  << " (se acepta por debajo de " << fixed3(real.matchProfile().enrollmentAgreement)
                  << ") → registrada con " << contents->prints.size() << " huellas, umbral "
                  << fixed3(store.threshold()) << "\n";
    } else {
        std::cout << "sin registro (véase el registro en la salida de errores)\n";
        return 1;
    }

    std::cout << "lecturas de la ventana de prueba (umbral " << fixed3(store.threshold()) << "):\n";
    printReadings("la misma cara, otros fotogramas", readingsOf(dispatcher, main, log, real, timing,
                                                                store, work / "held-out", o->rate));
    for (const auto& [label, file] : others) {
        printReadings(label, readingsOf(dispatcher, main, log, real, timing, store, file, o->rate));
    }
    if (o->keep.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "sequence") return sequence({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "run") return run({args.begin() + 1, args.end()});
    std::cerr << "uso: ojovela-enroll-replay sequence FOTO CARA CARPETA ... | "
                 "ojovela-enroll-replay run FOTO CARA ...\n";
    return 2;
}
