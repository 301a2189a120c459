#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "face/CaptureSystem.h"

namespace ojovela::sim {

// A camera layer whose devices, permission answers and failures are set by the test or demo.
// A running stream produces frames on the dispatcher's clock
// (30 per second unless told otherwise); with the virtual dispatcher they arrive exactly on
// time. Safe to script and observe from any thread.
class ScriptedCaptureSystem final : public CaptureSystem {
  public:
    // The usual laptop: one built-in camera, access already granted.
    explicit ScriptedCaptureSystem(Dispatcher& dispatcher);
    ~ScriptedCaptureSystem() override;

    static CaptureDevice builtIn(std::string name = "Cámara integrada");
    static CaptureDevice external(std::string name = "Cámara USB");
    static CaptureDevice continuity(std::string name = "Cámara del iPhone");
    // Its frames carry the infrared kind.
    static CaptureDevice infrared(std::string name = "Cámara infrarroja");

    // --- Script -----------------------------------------------------------------------------
    ScriptedCaptureSystem& devices(std::vector<CaptureDevice> list);
    ScriptedCaptureSystem& authorization(CameraAuthorization status);
    // How the user answers the next access prompts (granted by default). An answer of
    // granted or refused is remembered as the new status, like the platform does.
    ScriptedCaptureSystem& answerAccessWith(bool granted);
    // Opening the device named by `uniqueID` fails with `description` until cleared.
    ScriptedCaptureSystem& failOpening(const std::string& uniqueID, std::string description);
    ScriptedCaptureSystem& clearFailures();
    ScriptedCaptureSystem& offers720p(bool offered);
    ScriptedCaptureSystem& mirroringSupported(bool supported);
    ScriptedCaptureSystem& frameSize(int width, int height);
    // Frames per second of a running session; 0 leaves frames to `pushFrame`.
    ScriptedCaptureSystem& frameRate(double perSecond);
    // The picture of each frame, by its sequence number (from 0), instead of a blank one of the
    // frame size; null brings the blank picture back. Runs under the system's lock.
    ScriptedCaptureSystem& pictures(std::function<Frame(std::uint64_t sequence)> source);

    // --- Drive ------------------------------------------------------------------------------
    // One picture, now, to every running stream. Sinks still busy with the previous frame
    // drop it.
    void pushFrame();
    // The device leaves the list: streams from it stop and report the
    // interruption, and none can start on it until it is plugged in again. Observers hear of
    // it at once.
    void unplug(const std::string& uniqueID);
    // The device joins the end of the list (again); observers hear of it at once.
    void plug(CaptureDevice device);
    // Every running stream stops by itself and reports it, as when a stream breaks.
    void breakStreams();

    // --- Observe ----------------------------------------------------------------------------
    struct Stats {
        int accessRequests = 0;
        int inputsOpened = 0;     // streams opened
        int sessionsStarted = 0;  // start calls that started a stream
        int sessionsStopped = 0;
        int framesDelivered = 0;               // handed to a sink
        int framesDropped = 0;                 // discarded because the sink was still busy
        std::optional<SessionPreset> preset;   // of the latest opened stream
        std::optional<bool> mirrored;          // latest mirroring setting of a stream
        std::vector<std::string> inputsAdded;  // device names opened, in order
    };
    Stats stats() const;
    bool running() const;  // any stream runs

    // --- CaptureSystem ----------------------------------------------------------------------
    CameraAuthorization authorizationStatus() const noexcept override;
    void requestAccess(std::function<void(bool)> completion) override;
    std::vector<CaptureDevice> devices() const override;
    CameraOpening open(const CaptureDevice& device, StreamSettings settings) override;
    CaptureObservation observeDevices(std::function<void()> changed) override;

  private:
    class Output;
    class Session;
    struct Shared;

    std::vector<std::shared_ptr<Session>> liveSessions() const;
    void notifyObservers();

    Dispatcher& dispatcher_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace ojovela::sim
