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
          queue(dispatcher.serialQueue(queues::camera, QoS::userInteractive)),
          session(system.makeSession()) {}

    Log& log;
    CaptureSystem& capture;
    const std::shared_ptr<Queue> queue;
    // Queue only (set up before the first task).
    std::unique_ptr<CaptureSession> session;
    std::shared_ptr<VideoOutput> output;
    FrameSink onFrame;
    FrameSink preview;
    bool configured = false;
    // A session that stops by itself is restarted once; the next restart waits for the
    // owner's next start or for cameras to come or go, so a broken device cannot loop.
    bool restartAllowed = true;
    CaptureObservation devicesObservation;

    std::mutex lock;  // guards wantsRunning and chosen only
    bool wantsRunning = false;
    std::string chosen;
    // Queue only: the choice the session was configured for, and the device it uses.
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

    // Before the first task: follow the session's interruptions and the cameras coming and
    // going.
    void observe() {
        watchSession();
        devicesObservation = capture.observeDevices([weak = weak_from_this()] {
            if (auto core = weak.lock()) core->post(&Core::devicesChangedOnQueue);
        });
    }

    void watchSession() {
        session->setInterruptionHandler([weak = weak_from_this()] {
            if (auto core = weak.lock()) core->post(&Core::interruptedOnQueue);
        });
    }

    void startOnQueue() {
        if (!wants()) return;
        if (configured && choice() != configuredFor) {
            if (session->isRunning()) session->stopRunning();
            renewSession();
        }
        restartAllowed = true;
        bringUp();
        // Said at every start: such a device sees whatever its feeder plays.
        if (configured && device && device->type == CaptureDeviceType::virtualCamera) {
            log.log("cámara: usando la cámara virtual " + device->localizedName +
                    ", elegida en Ajustes");
        }
    }

    void interruptedOnQueue() {
        if (!wants() || !configured || session->isRunning() || !restartAllowed) return;
        restartAllowed = false;
        bringUp();
    }

    // A camera that came back (or a first one) serves an owner still waiting for frames.
    void devicesChangedOnQueue() {
        if (!wants() || (configured && session->isRunning())) return;
        if (capture.authorizationStatus() != CameraAuthorization::authorized) return;
        if (!configured && !pickDevice(capture.devices(), choice())) return;  // said already
        restartAllowed = true;
        bringUp();
    }

    void bringUp() {
        const bool configuredBefore = configured;
        if (!configured) configure();
        if (!session->isRunning()) session->startRunning();
        if (configured && !session->isRunning()) {
            // Its device went away or broke: the next configuration picks a device afresh, on
            // a new session. One configured earlier gets that chance at once.
            renewSession();
            if (configuredBefore) {
                configure();
                if (configured) session->startRunning();
            }
        }
        log.log(std::string("cámara: encendida = ") + boolText(session->isRunning()) +
                ", configurada = " + boolText(configured));
    }

    void renewSession() {
        session = capture.makeSession();
        output.reset();
        configured = false;
        watchSession();
    }

    void stopOnQueue() {
        if (wants()) return;
        if (!session->isRunning()) return;
        session->stopRunning();
        log.log("cámara: apagada");
    }

    void configure() {
        configuredFor = choice();
        device = pickDevice(capture.devices(), configuredFor);
        if (!device) {
            log.log("cámara: no se encontró ninguna");
            return;
        }
        auto opened = capture.openInput(*device);
        if (!opened.input) {
            log.log("cámara: no se pudo abrir " + device->localizedName + ": " +
                    opened.errorDescription);
            return;
        }
        log.log("cámara: usando " + device->localizedName);

        session->beginConfiguration();
        session->setPreset(session->canSetPreset(SessionPreset::hd1280x720)
                               ? SessionPreset::hd1280x720
                               : SessionPreset::high);
        if (session->canAddInput(*opened.input)) session->addInput(opened.input);
        auto sink = [weak = weak_from_this()](const Frame& frame) {
            if (auto core = weak.lock()) core->deliver(frame);
        };
        output = capture.makeVideoOutput(queue, std::move(sink));
        if (output) {
            if (session->canAddOutput(*output)) session->addOutput(output);
            if (output->isMirroringSupported()) output->setMirrored(false);
        }
        session->commitConfiguration();
        configured = true;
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
        if (session->isRunning()) {
            session->stopRunning();
            log.log("cámara: apagada");
        }
        session.reset();
        output.reset();
    }
};

Camera::Camera(Dispatcher& dispatcher, Log& log, CaptureSystem& capture)
    : core_(std::make_shared<Core>(dispatcher, log, capture)) {
    core_->observe();
}

Camera::~Camera() {
    core_->setWants(false);
    // The last task keeps the core alive until the session is released; the local reference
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

CaptureSession& Camera::session() const {
    return *core_->session;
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
