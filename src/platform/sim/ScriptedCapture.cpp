#include "platform/sim/ScriptedCapture.h"

#include <algorithm>

namespace ojovela::sim {

// State shared by the system, its sessions and outputs, which may outlive one another.
struct ScriptedCaptureSystem::Shared {
    mutable std::mutex mutex;
    std::vector<CaptureDevice> devices;
    CameraAuthorization status = CameraAuthorization::authorized;
    bool answer = true;
    std::map<std::string, std::string> openFailures;
    bool offers720p = true;
    bool mirroringSupported = true;
    int width = 1280;
    int height = 720;
    double frameRate = 30;
    std::uint64_t nextSequence = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;
    std::function<Frame(std::uint64_t)> pictures;
    std::vector<std::weak_ptr<Session>> sessions;
    std::vector<std::weak_ptr<std::function<void()>>> observers;
    Stats stats;

    bool listed(const std::string& uniqueID) const {
        return std::any_of(devices.begin(), devices.end(),
                           [&](const CaptureDevice& d) { return d.uniqueID == uniqueID; });
    }

    // A frame with a blank picture of the current size; the scripted engine reads its time.
    Frame makeFrame(Date now) {
        std::lock_guard lock(mutex);
        if (pictures) {
            Frame frame = pictures(nextSequence);
            frame.sequence = nextSequence++;
            frame.timestamp = now;
            return frame;
        }
        const std::size_t stride = static_cast<std::size_t>(width) * Frame::bytesPerPixel;
        if (!pixels || pixels->size() != stride * static_cast<std::size_t>(height)) {
            pixels = std::make_shared<const std::vector<std::uint8_t>>(
                stride * static_cast<std::size_t>(height), std::uint8_t{0});
        }
        Frame frame;
        frame.width = width;
        frame.height = height;
        frame.stride = stride;
        frame.bytes = pixels;
        frame.sequence = nextSequence++;
        frame.timestamp = now;
        return frame;
    }
};

class ScriptedCaptureSystem::Output final : public std::enable_shared_from_this<Output> {
  public:
    Output(std::shared_ptr<Shared> shared, std::shared_ptr<Queue> queue, FrameSink sink)
        : shared_(std::move(shared)), queue_(std::move(queue)), sink_(std::move(sink)) {}

    // Never queues: a frame that finds the previous one undelivered is dropped.
    void offer(const Frame& frame) {
        if (busy_.exchange(true)) {
            std::lock_guard lock(shared_->mutex);
            ++shared_->stats.framesDropped;
            return;
        }
        queue_->async([weak = weak_from_this(), frame] {
            auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->shared_->mutex);
                ++self->shared_->stats.framesDelivered;
            }
            self->sink_(frame);
            self->busy_ = false;
        });
    }

  private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Queue> queue_;
    FrameSink sink_;
    std::atomic<bool> busy_{false};
};

// One opened device's stream. Shared with the system, which reaches live ones for
// `pushFrame` and the scripted failures; the caller owns it through a handle.
class ScriptedCaptureSystem::Session final : public std::enable_shared_from_this<Session> {
  public:
    Session(std::shared_ptr<Shared> shared, Dispatcher& dispatcher, const CaptureDevice& device,
            std::shared_ptr<Output> output)
        : shared_(std::move(shared)),
          dispatcher_(dispatcher),
          inputID_(device.uniqueID),
          kind_(device.type == CaptureDeviceType::infrared ? CameraKind::infrared
                                                           : CameraKind::colour),
          output_(std::move(output)) {}
    ~Session() { timer_.reset(); }

    bool isRunning() const {
        std::lock_guard lock(shared_->mutex);
        return running_;
    }
    void start() {
        double rate;
        {
            std::lock_guard lock(shared_->mutex);
            if (running_) return;
            if (!shared_->listed(inputID_)) return;  // unplugged: nothing to stream
            running_ = true;
            ++shared_->stats.sessionsStarted;
            rate = shared_->frameRate;
        }
        if (rate > 0) {
            timer_ = dispatcher_.main().repeating(1 / rate, 0, [weak = weak_from_this()] {
                if (auto self = weak.lock()) self->tick();
            });
        }
    }
    void stop() {
        {
            std::lock_guard lock(shared_->mutex);
            if (!running_) return;
            running_ = false;
            ++shared_->stats.sessionsStopped;
        }
        timer_.reset();
    }

    void setInterruptionHandler(std::function<void()> handler) {
        std::lock_guard lock(shared_->mutex);
        onInterruption_ = std::move(handler);
    }

    // Stops as if by itself when streaming from `uniqueID` (any device when empty).
    void interrupt(const std::string& uniqueID) {
        std::function<void()> handler;
        {
            std::lock_guard lock(shared_->mutex);
            if (!running_ || (!uniqueID.empty() && inputID_ != uniqueID)) return;
            running_ = false;
            handler = onInterruption_;
        }
        // The timer stays until the camera queue restarts or stops the session; it finds the
        // session stopped meanwhile.
        if (handler) handler();
    }

    // One picture to the output, when running.
    void tick() {
        {
            std::lock_guard lock(shared_->mutex);
            if (!running_) return;
        }
        Frame frame = shared_->makeFrame(dispatcher_.now());
        frame.kind = kind_;
        output_->offer(frame);
    }

  private:
    std::shared_ptr<Shared> shared_;
    Dispatcher& dispatcher_;
    const std::string inputID_;
    const CameraKind kind_;  // carried by its frames
    const std::shared_ptr<Output> output_;
    // Guarded by shared_->mutex.
    bool running_ = false;
    std::function<void()> onInterruption_;
    // Camera queue only.
    std::unique_ptr<Timer> timer_;
};

ScriptedCaptureSystem::ScriptedCaptureSystem(Dispatcher& dispatcher)
    : dispatcher_(dispatcher), shared_(std::make_shared<Shared>()) {
    shared_->devices = {builtIn()};
}

ScriptedCaptureSystem::~ScriptedCaptureSystem() = default;

CaptureDevice ScriptedCaptureSystem::builtIn(std::string name) {
    return {"builtin:" + name, CaptureDeviceType::builtInWideAngle, name};
}

CaptureDevice ScriptedCaptureSystem::external(std::string name) {
    return {"usb:" + name, CaptureDeviceType::external, name};
}

CaptureDevice ScriptedCaptureSystem::infrared(std::string name) {
    return {"ir:" + name, CaptureDeviceType::infrared, name};
}

CaptureDevice ScriptedCaptureSystem::continuity(std::string name) {
    return {"continuity:" + name, CaptureDeviceType::continuity, name};
}

ScriptedCaptureSystem& ScriptedCaptureSystem::devices(std::vector<CaptureDevice> list) {
    std::lock_guard lock(shared_->mutex);
    shared_->devices = std::move(list);
    return *this;
}

ScriptedCaptureSystem& ScriptedCaptureSystem::authorization(CameraAuthorization status) {
    std::lock_guard lock(shared_->mutex);
    shared_->status = status;
    return *this;
}

ScriptedCaptureSystem& ScriptedCaptureSystem::answerAccessWith(bool granted) {
    std::lock_guard lock(shared_->mutex);
    shared_->answer = granted;
    return *this;
}

ScriptedCaptureSystem& ScriptedCaptureSystem::failOpening(const std::string& uniqueID,
                                                          std::string description) {
    std::lock_guard lock(shared_->mutex);
    shared_->openFailures[uniqueID] = std::move(description);
    return *this;
}

ScriptedCaptureSystem& ScriptedCaptureSystem::clearFailures() {
    std::lock_guard lock(shared_->mutex);
    shared_->openFailures.clear();
    return *this;
}

ScriptedCaptureSystem& ScriptedCaptureSystem::offers720p(bool offered) {
    std::lock_guard lock(shared_->mutex);
    shared_->offers720p = offered;
    return *this;
}

ScriptedCaptureSystem& ScriptedCaptureSystem::mirroringSupported(bool supported) {
    std::lock_guard lock(shared_->mutex);
    shared_->mirroringSupported = supported;
    return *this;
}

ScriptedCaptureSystem& ScriptedCaptureSystem::frameSize(int width, int height) {
    std::lock_guard lock(shared_->mutex);
    shared_->width = width;
    shared_->height = height;
    return *this;
}

ScriptedCaptureSystem& ScriptedCaptureSystem::frameRate(double perSecond) {
    std::lock_guard lock(shared_->mutex);
    shared_->frameRate = perSecond;
    return *this;
}

ScriptedCaptureSystem& ScriptedCaptureSystem::pictures(
    std::function<Frame(std::uint64_t sequence)> source) {
    std::lock_guard lock(shared_->mutex);
    shared_->pictures = std::move(source);
    return *this;
}

std::vector<std::shared_ptr<ScriptedCaptureSystem::Session>> ScriptedCaptureSystem::liveSessions()
    const {
    std::vector<std::shared_ptr<Session>> sessions;
    std::lock_guard lock(shared_->mutex);
    for (const auto& weak : shared_->sessions) {
        if (auto session = weak.lock()) sessions.push_back(std::move(session));
    }
    return sessions;
}

void ScriptedCaptureSystem::pushFrame() {
    for (const auto& session : liveSessions()) session->tick();
}

void ScriptedCaptureSystem::unplug(const std::string& uniqueID) {
    {
        std::lock_guard lock(shared_->mutex);
        std::erase_if(shared_->devices,
                      [&](const CaptureDevice& d) { return d.uniqueID == uniqueID; });
    }
    for (const auto& session : liveSessions()) session->interrupt(uniqueID);
    notifyObservers();
}

void ScriptedCaptureSystem::plug(CaptureDevice device) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->devices.push_back(std::move(device));
    }
    notifyObservers();
}

void ScriptedCaptureSystem::breakStreams() {
    for (const auto& session : liveSessions()) session->interrupt({});
}

void ScriptedCaptureSystem::notifyObservers() {
    std::vector<std::shared_ptr<std::function<void()>>> observers;
    {
        std::lock_guard lock(shared_->mutex);
        std::erase_if(shared_->observers, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : shared_->observers)
            if (auto observer = weak.lock()) observers.push_back(std::move(observer));
    }
    for (const auto& observer : observers) (*observer)();
}

CaptureObservation ScriptedCaptureSystem::observeDevices(std::function<void()> changed) {
    auto observer = std::make_shared<std::function<void()>>(std::move(changed));
    std::lock_guard lock(shared_->mutex);
    shared_->observers.push_back(observer);
    return observer;
}

ScriptedCaptureSystem::Stats ScriptedCaptureSystem::stats() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->stats;
}

bool ScriptedCaptureSystem::running() const {
    const auto sessions = liveSessions();
    return std::any_of(sessions.begin(), sessions.end(),
                       [](const auto& session) { return session->isRunning(); });
}

CameraAuthorization ScriptedCaptureSystem::authorizationStatus() const noexcept {
    std::lock_guard lock(shared_->mutex);
    return shared_->status;
}

void ScriptedCaptureSystem::requestAccess(std::function<void(bool)> completion) {
    bool granted;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->stats.accessRequests;
        switch (shared_->status) {
            case CameraAuthorization::authorized:
                granted = true;
                break;
            case CameraAuthorization::notDetermined:
                granted = shared_->answer;
                shared_->status =
                    granted ? CameraAuthorization::authorized : CameraAuthorization::denied;
                break;
            default:  // refused before, or not the user's to give: refused at once
                granted = false;
        }
    }
    // The answer comes on another queue, as the platform's does.
    dispatcher_.global(QoS::userInitiated).async([completion = std::move(completion), granted] {
        completion(granted);
    });
}

std::vector<CaptureDevice> ScriptedCaptureSystem::devices() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->devices;
}

CameraOpening ScriptedCaptureSystem::open(const CaptureDevice& device, StreamSettings settings) {
    // The caller owns the stream through a thin handle around the shared one.
    class Handle final : public CameraStream {
      public:
        explicit Handle(std::shared_ptr<Session> session) : session_(std::move(session)) {}
        ~Handle() override { session_->stop(); }
        bool isRunning() const override { return session_->isRunning(); }
        void start() override { session_->start(); }
        void stop() override { session_->stop(); }
        void setInterruptionHandler(std::function<void()> handler) override {
            session_->setInterruptionHandler(std::move(handler));
        }

      private:
        std::shared_ptr<Session> session_;
    };
    auto output =
        std::make_shared<Output>(shared_, std::move(settings.queue), std::move(settings.sink));
    auto session = std::make_shared<Session>(shared_, dispatcher_, device, output);
    {
        std::lock_guard lock(shared_->mutex);
        if (auto failure = shared_->openFailures.find(device.uniqueID);
            failure != shared_->openFailures.end()) {
            return {nullptr, failure->second};
        }
        ++shared_->stats.inputsOpened;
        shared_->stats.preset = shared_->offers720p ? settings.preset : SessionPreset::high;
        shared_->stats.inputsAdded.push_back(device.localizedName);
        if (shared_->mirroringSupported) shared_->stats.mirrored = settings.mirrored;
        std::erase_if(shared_->sessions, [](const auto& weak) { return weak.expired(); });
        shared_->sessions.push_back(session);
    }
    return {std::make_unique<Handle>(std::move(session)), {}};
}

}  // namespace ojovela::sim
