#include "face/Camera.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "base/Format.h"

namespace ojovela {

// Everything the queue tasks touch. Tasks hold the core, never the `Camera`, so a camera can
// go away while its queue still has work.
struct Camera::Core : std::enable_shared_from_this<Core> {
    Core(Dispatcher& dispatcher, Log& logTo, CaptureSystem& system)
        : log(logTo),
          capture(system),
          queue(dispatcher.serialQueue(queues::camera, QoS::userInteractive)) {}

    Log& log;
    CaptureSystem& capture;
    const std::shared_ptr<Queue> queue;
    // Queue only. The stream of the device picked; none until one opened.
    std::unique_ptr<CameraStream> stream;
    FrameSink onFrame;
    FrameSink preview;
    // A stream that stops by itself is restarted once; the next restart waits for the
    // owner's next start or for cameras to come or go, so a broken device cannot loop.
    bool restartAllowed = true;
    CaptureObservation devicesObservation;

    std::mutex lock;  // guards wantsRunning and chosen only
    bool wantsRunning = false;
    std::string chosen;
    // Queue only: the choice the stream was opened for, and the device it uses.
    std::string configuredFor;
    std::optional<CaptureDevice> device;

    std::string choice() {
        std::lock_guard guard(lock);
        return chosen;
    }

    bool wants() {
        std::lock_guard guard(lock);
        return wantsRunning;
    }
    void setWants(bool value) {
        std::lock_guard guard(lock);
        wantsRunning = value;
    }

    void post(void (Core::*step)()) {
        queue->async([weak = weak_from_this(), step] {
            if (auto core = weak.lock()) ((*core).*step)();
        });
    }

    // Before the first task: follow the cameras coming and going.
    void observe() {
        devicesObservation = capture.observeDevices([weak = weak_from_this()] {
            if (auto core = weak.lock()) core->post(&Core::devicesChangedOnQueue);
        });
    }

    bool running() const { return stream && stream->isRunning(); }

    void startOnQueue() {
        if (!wants()) return;
        if (stream && choice() != configuredFor) {
            if (stream->isRunning()) stream->stop();
            stream.reset();
        }
        restartAllowed = true;
        bringUp();
        // Said at every start: such a device sees whatever its feeder plays.
        if (stream && device && device->type == CaptureDeviceType::virtualCamera) {
            log.log("cámara: usando la cámara virtual " + device->localizedName +
                    ", elegida en Ajustes");
        }
    }

    void interruptedOnQueue() {
        if (!wants() || !stream || stream->isRunning() || !restartAllowed) return;
        restartAllowed = false;
        bringUp();
    }

    // A camera that came back (or a first one) serves an owner still waiting for frames.
    void devicesChangedOnQueue() {
        if (!wants() || running()) return;
        if (capture.authorizationStatus() != CameraAuthorization::authorized) return;
        if (!stream && !pickDevice(capture.devices(), choice())) return;  // said already
        restartAllowed = true;
        bringUp();
    }

    void bringUp() {
        const bool openedBefore = stream != nullptr;
        if (!stream) open();
        if (stream && !stream->isRunning()) stream->start();
        if (stream && !stream->isRunning()) {
            // Its device went away or broke: the next opening picks a device afresh. One
            // opened earlier gets that chance at once.
            stream.reset();
            if (openedBefore) {
                open();
                if (stream) stream->start();
            }
        }
        log.log(std::string("cámara: encendida = ") + boolText(running()) +
                ", configurada = " + boolText(stream != nullptr));
    }

    void stopOnQueue() {
        if (wants()) return;
        if (!running()) return;
        stream->stop();
        log.log("cámara: apagada");
    }

    // Picks a device and opens it: 1280 × 720 where it can, never mirrored.
    void open() {
        configuredFor = choice();
        device = pickDevice(capture.devices(), configuredFor);
        if (!device) {
            log.log("cámara: no se encontró ninguna");
            return;
        }
        auto sink = [weak = weak_from_this()](const Frame& frame) {
            if (auto core = weak.lock()) core->deliver(frame);
        };
        auto opened = capture.open(*device, {.preset = SessionPreset::hd1280x720,
                                             .mirrored = false,
                                             .queue = queue,
                                             .sink = std::move(sink)});
        if (!opened.stream) {
            log.log("cámara: no se pudo abrir " + device->localizedName + ": " +
                    opened.errorDescription);
            return;
        }
        log.log("cámara: usando " + device->localizedName);
        stream = std::move(opened.stream);
        stream->setInterruptionHandler([weak = weak_from_this()] {
            if (auto core = weak.lock()) core->post(&Core::interruptedOnQueue);
        });
    }

    void deliver(const Frame& frame) {
        if (!frame.hasImage()) return;
        if (preview) preview(frame);
        if (onFrame) onFrame(frame);
    }

    void release() {
        devicesObservation.reset();
        onFrame = nullptr;
        preview = nullptr;
        if (running()) {
            stream->stop();
            log.log("cámara: apagada");
        }
        stream.reset();
    }
};

Camera::Camera(Dispatcher& dispatcher, Log& log, CaptureSystem& capture)
    : core_(std::make_shared<Core>(dispatcher, log, capture)) {
    core_->observe();
}

Camera::~Camera() {
    core_->setWants(false);
    // The last task keeps the core alive until the stream is released; the local reference
    // keeps the queue alive while the task is handed over.
    const auto queue = core_->queue;
    queue->async([core = std::move(core_)] { core->release(); });
}

void Camera::start() {
    core_->setWants(true);
    if (core_->capture.authorizationStatus() == CameraAuthorization::authorized) {
        core_->post(&Core::startOnQueue);
        return;
    }
    core_->capture.requestAccess([weak = std::weak_ptr<Core>(core_)](bool granted) {
        auto core = weak.lock();
        if (!core) return;
        if (granted) {
            core->post(&Core::startOnQueue);
        } else {
            core->log.log("cámara: sin permiso");
        }
    });
}

void Camera::stop() {
    core_->setWants(false);
    core_->post(&Core::stopOnQueue);
}

void Camera::setOnFrame(FrameSink onFrame) {
    core_->queue->async(
        [weak = std::weak_ptr<Core>(core_), onFrame = std::move(onFrame)]() mutable {
            if (auto core = weak.lock()) core->onFrame = std::move(onFrame);
        });
}

void Camera::setPreviewSink(FrameSink preview) {
    core_->queue->async(
        [weak = std::weak_ptr<Core>(core_), preview = std::move(preview)]() mutable {
            if (auto core = weak.lock()) core->preview = std::move(preview);
        });
}

Queue& Camera::queue() const {
    return *core_->queue;
}

void Camera::choose(std::string name) {
    std::lock_guard guard(core_->lock);
    core_->chosen = std::move(name);
}

std::optional<CaptureDevice> Camera::pickDevice(const std::vector<CaptureDevice>& devices,
                                                const std::string& chosen) {
    auto first = [&](auto matches) -> std::optional<CaptureDevice> {
        auto found = std::find_if(devices.begin(), devices.end(), matches);
        if (found == devices.end()) return std::nullopt;
        return *found;
    };
    if (!chosen.empty()) {
        if (auto picked = first([&](const CaptureDevice& d) {
                return d.localizedName == chosen || d.uniqueID == chosen;
            })) {
            return picked;
        }
    }
    for (auto type : {CaptureDeviceType::builtInWideAngle, CaptureDeviceType::external,
                      CaptureDeviceType::continuity, CaptureDeviceType::infrared}) {
        if (auto found = first([type](const CaptureDevice& d) { return d.type == type; })) {
            return found;
        }
    }
    return std::nullopt;
}

}  // namespace ojovela
