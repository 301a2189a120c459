#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "base/WeakPtr.h"
#include "face/Camera.h"
#include "face/CaptureSystem.h"
#include "face/FaceAnalyzer.h"
#include "face/FaceEngine.h"
#include "face/FaceTrack.h"
#include "store/FaceStore.h"

namespace ojovela {

// Turns camera frames into readings: is there a face, how far is it from the enrolled face,
// is the user looking, has this very face blinked lately (`FaceTrack`). Analysis runs on the camera
// queue; readings reach `onReading` on the main thread. It decides nothing itself.
class FaceAuthenticator {
  public:
    struct Reading {
        bool face = false;
        std::optional<float> distance;
        bool attentive = false;
        // The face of this reading blinked within the blink window, on one unbroken track.
        bool blinked = false;
        bool match = false;
        std::string detail;
        std::optional<FacePrint> print;
        // The kind of camera the frame came from; `distance` is to the prints of that kind.
        CameraKind kind = CameraKind::colour;
    };

    static constexpr std::size_t opennessHistory = 15;
    static constexpr double attentiveOpenFraction = 0.6;
    static constexpr double attentiveTurn = 0.3;
    static constexpr double attentivePitch = 0.6;

    FaceAuthenticator(Dispatcher& dispatcher, Log& log, CaptureSystem& capture, FaceEngine& engine,
                      FaceAnalyzer::Timing& timing, const FaceStore& store);
    ~FaceAuthenticator();
    FaceAuthenticator(const FaceAuthenticator&) = delete;
    FaceAuthenticator& operator=(const FaceAuthenticator&) = delete;

    // Main thread. `start` begins a fresh eye history and track; after `stop` no reading reaches
    // `onReading`, not even one already on its way.
    void start();
    void stop();

    // Main thread; set by the owner before `start`.
    std::function<void(const Reading&)> onReading = [](const Reading&) {};

    Camera& camera() { return camera_; }
    // Has the engine get ready, before a scan is likely (the screen just locked).
    void prepareEngine() { engine_.prepare(); }

  private:
    struct Worker;
    void deliver(std::uint64_t session, const Reading& reading);

    MainQueue& main_;
    FaceEngine& engine_;
    // Main thread: readings are wanted, and for which `start`.
    bool running_ = false;
    std::uint64_t session_ = 0;
    std::shared_ptr<Worker> worker_;
    Camera camera_;
    // Held weakly by work posted to the main queue.
    WeakPtrFactory<FaceAuthenticator> weakFactory_{this};
};

}  // namespace ojovela
