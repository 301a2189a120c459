#include "tools/face/FaceCommand.h"

#include <stdlib.h>

#include <charconv>

#include <nlohmann/json.hpp>

#include "base/Clock.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "base/ThreadDispatch.h"
#include "face/FaceAnalyzer.h"
#include "face/FaceAuthenticator.h"
#include "platform/linux/face/FileCapture.h"
#include "platform/linux/face/ImageFrames.h"
#include "store/FaceStore.h"
#include "store/MatchProfile.h"

namespace ojovela::linux_platform {

namespace {

class StreamLog final : public Log {
  public:
    explicit StreamLog(std::ostream& out) : out_(out) {}
    void log(std::string_view message) override { out_ << "ojovela-face: " << message << "\n"; }

  private:
    std::ostream& out_;
};

// Shows the analyzer one face of the frame at a time, so that every face goes through the
// analyzer's own rules. The engine's detection runs once per frame.
class OneFaceAtATime final : public FaceEngine {
  public:
    explicit OneFaceAtATime(FaceEngine& engine) : engine_(engine) {}

    std::size_t detectAll(const Frame& frame) {
        faces_ = engine_.detectFaces(frame);
        return faces_ ? faces_->size() : 0;
    }
    void choose(std::size_t index) { index_ = index; }

    std::optional<std::vector<FaceObservation>> detectFaces(const Frame&) override {
        if (!faces_ || index_ >= faces_->size()) return std::nullopt;
        return std::vector<FaceObservation>{(*faces_)[index_]};
    }
    std::optional<FaceDetails> describeFace(const Frame& frame, const FaceObservation& face,
                                            bool wantPrint) override {
        return engine_.describeFace(frame, face, wantPrint);
    }
    MatchProfile matchProfile() const override { return engine_.matchProfile(); }

  private:
    FaceEngine& engine_;
    std::optional<std::vector<FaceObservation>> faces_;
    std::size_t index_ = 0;
};

// A 32-bit float as the number it was written as (0.05, not 0.0500000007).
nlohmann::json number(float value) {
    return nlohmann::json::parse(shortest(value));
}

nlohmann::json profileJson(const MatchProfile& p) {
    return {{"name", p.name},
            {"thresholdFloor", number(p.thresholdFloor)},
            {"thresholdCap", number(p.thresholdCap)},
            {"baseMultiplier", number(p.baseMultiplier)},
            {"baseFloor", number(p.baseFloor)},
            {"enrollmentAgreement", number(p.enrollmentAgreement)},
            {"glassesLimit", number(p.glassesLimit)},
            {"learnLimit", number(p.learnLimit)}};
}

nlohmann::json printJson(const std::optional<FacePrint>& print) {
    if (!print) return nullptr;
    nlohmann::json values = nlohmann::json::array();
    for (float v : *print) values.push_back(number(v));
    return values;
}

// A folder of its own under the temporary directory, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ojovela-face-XXXXXX");
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct WatchSummary {
    int readings = 0, faces = 0, attentive = 0, matches = 0;
    bool blinked = false;
    bool passesAttention = false, passesBlink = false;
    int attentiveRun = 0, blinkRun = 0;  // consecutive matching, attentive readings

    void add(const FaceAuthenticator::Reading& r) {
        ++readings;
        faces += r.face;
        attentive += r.attentive;
        matches += r.match;
        blinked = blinked || r.blinked;
        attentiveRun = r.match && r.attentive ? attentiveRun + 1 : 0;
        blinkRun = r.match && r.attentive && r.blinked ? blinkRun + 1 : 0;
        passesAttention = passesAttention || attentiveRun >= 2;
        passesBlink = passesBlink || blinkRun >= 2;
    }
};

int watch(std::vector<std::string> arguments, const FaceModels& models, std::ostream& out,
          std::ostream& err) {
    const std::string usage =
        "uso: ojovela-face watch --camera-file=RUTA [--camera-file-rate=N] [--frames=N]\n";
    const auto flags = takeCameraFileFlags(arguments);
    int frames = 15;
    for (const auto& argument : arguments) {
        const std::string prefix = "--frames=";
        const char* end = argument.data() + argument.size();
        if (!argument.starts_with(prefix) ||
            std::from_chars(argument.data() + prefix.size(), end, frames).ptr != end ||
            frames < 1) {
            err << usage;
            return 2;
        }
    }
    if (!flags.error.empty() || !flags.source) {
        err << (flags.error.empty() ? usage : "ojovela-face: " + flags.error + "\n");
        return 2;
    }

    StreamLog log(err);
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher(main);
    FileCaptureSystem capture(dispatcher, log, *flags.source, flags.framesPerSecond);
    // The camera would only log a source it cannot play and wait for frames that never come.
    const auto devices = capture.devices();
    const auto opened = devices.empty()
                            ? CameraOpening{nullptr, "no existe " + flags.source->string()}
                            : capture.open(devices.front(), {});
    if (!opened.stream) {
        err << "ojovela-face: " << opened.errorDescription << "\n";
        return 1;
    }
    ScratchFolder folder;
    if (folder.path().empty()) {
        err << "ojovela-face: no se pudo crear una carpeta temporal\n";
        return 1;
    }
    DlibFaceEngine engine(models, log);
    FaceAnalyzer::Timing timing(log);
    FaceStore store(folder.path() / "store", log, MatchProfile::resnet128());
    WatchSummary summary;
    {
        FaceAuthenticator authenticator(dispatcher, log, capture, engine, timing, store);
        authenticator.onReading = [&](const FaceAuthenticator::Reading& r) {
            if (summary.readings >= frames) return;
            summary.add(r);
            nlohmann::json line = {{"face", r.face},
                                   {"attentive", r.attentive},
                                   {"blinked", r.blinked},
                                   {"match", r.match},
                                   {"distance", r.distance ? number(*r.distance) : nullptr},
                                   {"detail", r.detail}};
            out << line.dump() << "\n";
            if (r.print && !store.isEnrolled()) store.enroll({*r.print}, {*r.print});
            if (summary.readings == frames) {
                authenticator.stop();
                main.quit();
            }
        };
        authenticator.start();
        main.run();
    }
    out << nlohmann::json{{"readings", summary.readings},
                          {"faces", summary.faces},
                          {"attentive", summary.attentive},
                          {"matches", summary.matches},
                          {"blinked", summary.blinked},
                          {"passesAttention", summary.passesAttention},
                          {"passesBlink", summary.passesBlink}}
               .dump()
        << "\n";
    return 0;
}

// Enrolls the user from photos through the application's analyzer, without the enrollment
// window: each image must hold exactly one usable face with a print, or nothing is written.
// The images alternate between the two scans that enrollment compares (one image fills both).
int enroll(std::vector<std::string> arguments, const FaceModels& models, std::ostream& out,
           std::ostream& err) {
    const std::string usage = "uso: ojovela-face enroll [--store=CARPETA] IMAGEN...\n";
    std::filesystem::path folder = Paths::fromEnvironment().storeDirectory();
    if (!arguments.empty() && arguments[0].starts_with("--store=")) {
        folder = arguments[0].substr(std::string("--store=").size());
        arguments.erase(arguments.begin());
    }
    if (arguments.empty() || folder.empty()) {
        err << usage;
        return 2;
    }
    StreamLog log(err);
    DlibFaceEngine engine(models, log);
    FaceAnalyzer::Timing timing(log);
    OneFaceAtATime faces(engine);
    FaceAnalyzer analyzer(faces, timing, SystemClock::instance());
    FaceScan scans[2];
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& file = arguments[i];
        std::string error;
        const auto frame = readImageFrame(file, error);
        if (!frame) {
            err << "ojovela-face: " << error << "\n";
            return 1;
        }
        const std::size_t count = faces.detectAll(*frame);
        const auto sample = count == 1 ? analyzer.analyze(*frame, true) : std::nullopt;
        if (!sample || !sample->print) {
            err << "ojovela-face: " << file << " no tiene exactamente una cara utilizable ("
                << count << " encontradas); no se registra nada\n";
            return 1;
        }
        scans[i % 2].push_back(*sample->print);
    }
    if (scans[1].empty()) scans[1] = scans[0];
    FaceStore store(folder, log, engine.matchProfile());
    if (!store.enroll(scans[0], scans[1])) return 1;
    out << nlohmann::json{{"images", arguments.size()},
                          {"prints", store.contents()->prints.size()},
                          {"store", store.url().string()}}
               .dump()
        << "\n";
    return 0;
}

}  // namespace

int runFaceCommand(const std::vector<std::string>& arguments, const FaceModels& models,
                   std::ostream& out, std::ostream& err) {
    const std::string usage =
        "uso: ojovela-face analyze IMAGEN... | ojovela-face info | ojovela-face watch "
        "--camera-file=RUTA [--camera-file-rate=N] [--frames=N]\n";
    if (!arguments.empty() && arguments[0] == "watch") {
        return watch({arguments.begin() + 1, arguments.end()}, models, out, err);
    }
    if (!arguments.empty() && arguments[0] == "enroll") {
        return enroll({arguments.begin() + 1, arguments.end()}, models, out, err);
    }
    if (arguments.empty() || (arguments[0] == "analyze" && arguments.size() < 2) ||
        (arguments[0] != "analyze" && arguments[0] != "info") ||
        (arguments[0] == "info" && arguments.size() != 1)) {
        err << usage;
        return 2;
    }
    StreamLog log(err);
    DlibFaceEngine engine(models, log);
    const auto profile = engine.matchProfile();

    if (arguments[0] == "info") {
        nlohmann::json info = {
            {"landmarks", {{"file", models.landmarks.string()}, {"loaded", engine.hasLandmarks()}}},
            {"recognition",
             {{"file", models.recognition.string()},
              {"loaded", engine.hasRecognition()},
              {"network", "dlib ResNet face recogniser, 150×150 chip, 128 floats"}}},
            {"detector", {{"name", "dlib HOG frontal faces"}, {"shrink", engine.shrink()}}},
            {"profile", profileJson(profile)},
            {"threshold", number(FaceStore::thresholdFor(0, profile))},
            {"thresholdRange", {number(profile.thresholdFloor), number(profile.thresholdCap)}}};
        out << info.dump() << "\n";
        return 0;
    }

    // Timing reports need 30 frames with prints; a command line seldom has them, and they go
    // to the error stream like the engine's own lines.
    FaceAnalyzer::Timing timing(log);
    OneFaceAtATime faces(engine);
    FaceAnalyzer analyzer(faces, timing, SystemClock::instance());
    int status = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& file = arguments[i];
        std::string error;
        const auto frame = readImageFrame(file, error);
        if (!frame) {
            err << "ojovela-face: " << error << "\n";
            status = 1;
            continue;
        }
        const std::size_t count = faces.detectAll(*frame);
        for (std::size_t k = 0; k < count; ++k) {
            faces.choose(k);
            const auto sample = analyzer.analyze(*frame, true);
            if (!sample) continue;
            nlohmann::json line = {{"file", file},
                                   {"box",
                                    {{"x", sample->box.x},
                                     {"y", sample->box.y},
                                     {"width", sample->box.width},
                                     {"height", sample->box.height}}},
                                   {"turn", sample->turn},
                                   {"tilt", sample->tilt},
                                   {"yaw", sample->yaw},
                                   {"pitch", sample->pitch},
                                   {"eyeOpenness", sample->eyeOpenness},
                                   {"print", printJson(sample->print)}};
            out << line.dump() << "\n";
        }
    }
    return status;
}

}  // namespace ojovela::linux_platform
