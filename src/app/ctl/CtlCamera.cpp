#include "app/ctl/CtlCamera.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <functional>
#include <iomanip>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <thread>

#include "app/ctl/CtlStatus.h"
#include "base/ThreadDispatch.h"
#include "face/Camera.h"
#include "face/FaceAnalyzer.h"
#include "face/FaceAuthenticator.h"
#include "platform/linux/face/DlibFaceEngine.h"
#include "platform/linux/face/FileCapture.h"
#include "store/FaceStore.h"

namespace ojovela::ctl {

namespace {

class StreamLog final : public Log {
  public:
    explicit StreamLog(std::ostream& out) : out_(out) {}
    void log(std::string_view message) override { out_ << "ojovela-ctl: " << message << "\n"; }

  private:
    std::ostream& out_;
};

class NullLog final : public Log {
  public:
    void log(std::string_view) override {}
};

// A private copy of a folder, removed with this object.
class ScratchCopy {
  public:
    explicit ScratchCopy(const std::filesystem::path& source) {
        std::string pattern = std::filesystem::temp_directory_path() / "ojovela-ctl-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        std::error_code error;
        if (std::filesystem::exists(source, error)) {
            std::filesystem::copy(source, path_ / "store", std::filesystem::copy_options::recursive,
                                  error);
        }
    }
    ~ScratchCopy() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;
    std::filesystem::path store() const { return path_ / "store"; }
    bool ok() const { return !path_.empty(); }

  private:
    std::filesystem::path path_;
};

// SIGINT and SIGTERM turned into `onStop` on the main queue: the handler (on whichever thread
// the signal lands) only writes a byte to a pipe, which a thread of its own waits on.
class StopSignals {
  public:
    StopSignals(MainQueue& main, std::function<void()> onStop) {
        if (pipe2(pipe_, O_CLOEXEC) != 0) return;
        writeEnd.store(pipe_[1]);
        struct sigaction action {};
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto written = write(writeEnd.load(), &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt_);
        sigaction(SIGTERM, &action, &previousTerm_);
        waiter_ = std::thread([this, &main, onStop = std::move(onStop)] {
            char byte = 0;
            while (read(pipe_[0], &byte, 1) < 0 && errno == EINTR) {
            }
            if (byte == 1) main.post(onStop);
        });
    }
    ~StopSignals() {
        if (!waiter_.joinable()) return;
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
        const char done = 2;
        [[maybe_unused]] const auto written = write(pipe_[1], &done, 1);
        waiter_.join();
        close(pipe_[0]);
        close(pipe_[1]);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    static inline std::atomic<int> writeEnd{-1};
    int pipe_[2] = {-1, -1};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    std::thread waiter_;
};

// The capture system with a count of what cameras hold of it: streams and device
// observations. The camera releases both last, on its own queue, after every frame analysis it
// queued; once the count is back to zero nothing on that queue still uses the engine, the store
// or the capture system, which may then be destroyed.
class ReleaseWatch final : public CaptureSystem {
  public:
    explicit ReleaseWatch(std::unique_ptr<CaptureSystem> inner) : inner_(std::move(inner)) {}

    CameraAuthorization authorizationStatus() const noexcept override {
        return inner_->authorizationStatus();
    }
    void requestAccess(std::function<void(bool granted)> completion) override {
        inner_->requestAccess(std::move(completion));
    }
    std::vector<CaptureDevice> devices() const override { return inner_->devices(); }
    CameraOpening open(const CaptureDevice& device, StreamSettings settings) override {
        auto opened = inner_->open(device, std::move(settings));
        if (opened.stream)
            opened.stream = std::make_unique<Stream>(std::move(opened.stream), hold());
        return opened;
    }
    CaptureObservation observeDevices(std::function<void()> changed) override {
        // Held even where the system never reports changes: the camera lets go of it last.
        return std::make_shared<Held<CaptureObservation>>(
            inner_->observeDevices(std::move(changed)), hold());
    }

    // Blocks until everything handed out so far has been destroyed.
    void waitForRelease() {
        std::unique_lock lock(state_->mutex);
        state_->released.wait(lock, [&] { return state_->held == 0; });
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        int held = 0;
    };

    // Counts one more held thing until destroyed.
    class Hold {
      public:
        explicit Hold(std::shared_ptr<State> state) : state_(std::move(state)) {
            std::lock_guard lock(state_->mutex);
            ++state_->held;
        }
        ~Hold() {
            std::lock_guard lock(state_->mutex);
            --state_->held;
            state_->released.notify_all();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        std::shared_ptr<State> state_;
    };
    std::unique_ptr<Hold> hold() { return std::make_unique<Hold>(state_); }

    // A thing handed out, released before its hold.
    template <class T>
    struct Held {
        Held(T thing, std::unique_ptr<Hold> counted)
            : hold(std::move(counted)), inner(std::move(thing)) {}
        std::unique_ptr<Hold> hold;
        T inner;
    };

    class Stream final : public CameraStream {
      public:
        Stream(std::unique_ptr<CameraStream> inner, std::unique_ptr<Hold> hold)
            : hold_(std::move(hold)), inner_(std::move(inner)) {}
        bool isRunning() const override { return inner_->isRunning(); }
        void start() override { inner_->start(); }
        void stop() override { inner_->stop(); }
        void setInterruptionHandler(std::function<void()> handler) override {
            inner_->setInterruptionHandler(std::move(handler));
        }

      private:
        std::unique_ptr<Hold> hold_;  // destroyed after the stream
        std::unique_ptr<CameraStream> inner_;
    };

    std::unique_ptr<CaptureSystem> inner_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

std::unique_ptr<ReleaseWatch> makeCamera(const CameraChoice& choice, Dispatcher& dispatcher,
                                         Log& log, std::string& error) {
    auto flags = choice.cameraFlags;
    const auto parsed = linux_platform::takeCameraFileFlags(flags);
    if (!parsed.error.empty() || !flags.empty()) {
        error = parsed.error.empty() ? "argumento de cámara desconocido" : parsed.error;
        return nullptr;
    }
    if (parsed.source) {
        return std::make_unique<ReleaseWatch>(std::make_unique<linux_platform::FileCaptureSystem>(
            dispatcher, log, *parsed.source, parsed.framesPerSecond));
    }
    return std::make_unique<ReleaseWatch>(
        linux_platform::makeCaptureSystem(dispatcher, log, choice.emitters));
}

// Whether the capture system has a camera that opens; says why not on `err`.
bool cameraOpens(CaptureSystem& capture, std::ostream& err) {
    const auto devices = capture.devices();
    if (devices.empty()) {
        err << "ojovela-ctl: no hay ninguna cámara\n";
        return false;
    }
    // Opened, never started: closed again at once.
    const auto opened = capture.open(devices.front(), {});
    if (!opened.stream) {
        err << "ojovela-ctl: la cámara no se abre (¿la usa otro programa?): "
            << opened.errorDescription << "\n";
        return false;
    }
    return true;
}

std::string fixed3(float value) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << value;
    return text.str();
}

std::string reading(const FaceAuthenticator::Reading& r, float threshold, bool enrolled) {
    std::ostringstream line;
    if (!r.face) return "sin cara";
    line << "distancia " << (enrolled && r.distance ? fixed3(*r.distance) : std::string("—"))
         << " (umbral " << (enrolled ? fixed3(threshold) : std::string("—")) << ") · atención "
         << (r.attentive ? "sí" : "no") << " · parpadeo " << (r.blinked ? "sí" : "no")
         << " · veredicto: "
         << (!enrolled ? "sin cara registrada"
             : r.match ? "coincide"
                       : "no coincide");
    return line.str();
}

}  // namespace

int runProbe(const CameraChoice& camera, const std::filesystem::path& storeDirectory,
             std::ostream& out, std::ostream& err) {
    StreamLog log(err);
    RunLoopMainQueue main;
    // Before any thread starts, so that every thread inherits the blocked signals.
    std::function<void()> onStop = [&main] { main.quit(); };
    StopSignals signals(main, [&onStop] { onStop(); });
    ThreadDispatcher dispatcher(main);
    std::string error;
    auto capture = makeCamera(camera, dispatcher, log, error);
    if (!capture) {
        err << "ojovela-ctl: " << error << "\n";
        return 1;
    }
    if (!cameraOpens(*capture, err)) return 1;
    ScratchCopy copy(storeDirectory);
    if (!copy.ok()) {
        err << "ojovela-ctl: no se pudo crear una carpeta temporal\n";
        return 1;
    }
    linux_platform::DlibFaceEngine engine(linux_platform::FaceModels::defaults(), log);
    FaceAnalyzer::Timing timing(log);
    FaceStore store(copy.store(), log, engine.matchProfile());
    {
        FaceAuthenticator authenticator(dispatcher, log, *capture, engine, timing, store);
        authenticator.onReading = [&](const FaceAuthenticator::Reading& r) {
            out << reading(r, store.threshold(r.kind), store.isEnrolled(r.kind)) << std::endl;
        };
        onStop = [&] {
            authenticator.stop();
            main.quit();
        };
        out << "ojovela-ctl: probando; Ctrl-C para terminar" << std::endl;
        authenticator.start();
        main.run();
        onStop = [&main] { main.quit(); };
    }
    capture->waitForRelease();
    out << "ojovela-ctl: cámara liberada" << std::endl;
    return 0;
}

int runSnapshot(const CameraChoice& camera, const std::filesystem::path& directory,
                std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::is_directory(directory, ec)) {
        err << "ojovela-ctl: no existe la carpeta " << directory.string() << "\n";
        return 1;
    }
    StreamLog log(err);
    RunLoopMainQueue main;
    StopSignals signals(main, [&main] { main.quit(); });
    ThreadDispatcher dispatcher(main);
    std::string error;
    auto capture = makeCamera(camera, dispatcher, log, error);
    if (!capture) {
        err << "ojovela-ctl: " << error << "\n";
        return 1;
    }
    if (!cameraOpens(*capture, err)) return 1;
    std::optional<Frame> frame;
    {
        Camera device(dispatcher, log, *capture);
        device.setOnFrame([&](const Frame& f) {
            main.post([&, f] {
                if (frame) return;
                frame = f;
                main.quit();
            });
        });
        device.start();
        main.run();
        device.stop();
    }
    capture->waitForRelease();
    if (!frame || !frame->hasImage()) {
        err << "ojovela-ctl: la cámara no dio ninguna imagen\n";
        return 1;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream name;
    name << "ojovela-" << std::put_time(&local, "%Y%m%d-%H%M%S") << ".jpg";
    const auto file = directory / name.str();
    const cv::Mat bgra(frame->height, frame->width, CV_8UC4,
                       const_cast<std::uint8_t*>(frame->bytes->data()), frame->stride);
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    if (!cv::imwrite(file.string(), bgr)) {
        err << "ojovela-ctl: no se pudo escribir " << file.string() << "\n";
        return 1;
    }
    out << file.string() << "\n";
    return 0;
}

}  // namespace ojovela::ctl

namespace ojovela::ctl {

void readStoreCounts(const std::filesystem::path& storeDirectory, CtlStatus& status) {
    ScratchCopy copy(storeDirectory);
    if (!copy.ok()) return;
    NullLog log;
    const FaceStore store(copy.store(), log, MatchProfile::resnet128());
    const auto contents = store.contents();
    status.prints = contents->enrolledCount;
    status.learnedViews = static_cast<int>(contents->prints.size()) - contents->enrolledCount;
    status.glasses = static_cast<int>(contents->glasses.size());
}

}  // namespace ojovela::ctl
