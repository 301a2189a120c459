#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "face/Frame.h"

namespace ojovela {

// The platform's camera layer, as `Camera` uses it. `authorizationStatus` and `requestAccess`
// are called from any thread (the completion may come on any thread too) and must not wait on
// the devices: `start` calls them on the caller's thread. `makeSession` and `observeDevices`
// are called when a camera is created; every other call (a replacement session included) is
// made on that camera's serial queue.

enum class CameraAuthorization { notDetermined, restricted, denied, authorized };

// Device kinds, in the order they are preferred. An infrared camera is picked on its own only
// where there is no colour camera; a virtual device (a loopback that any member of the "video"
// group can feed) could show the lock screen anything, so only the user's choice picks it.
enum class CaptureDeviceType { builtInWideAngle, external, continuity, infrared, virtualCamera };

struct CaptureDevice {
    std::string uniqueID;  // the capture system's own handle for the device
    CaptureDeviceType type = CaptureDeviceType::external;
    std::string localizedName;
};

// An opened device, ready to be added to a session.
class CaptureInput {
  public:
    virtual ~CaptureInput() = default;
    virtual const CaptureDevice& device() const = 0;
};

// Either an input or the reason the device could not be opened.
struct CaptureInputResult {
    std::shared_ptr<CaptureInput> input;  // null on failure
    std::string errorDescription;         // localized, for the log, when `input` is null
};

enum class SessionPreset { hd1280x720, high };

using FrameSink = std::function<void(const Frame&)>;

// Delivers BGRA frames to its sink on the queue it was made for. It never queues frames: while
// a delivery is pending or running, newer pictures are discarded (late frames are dropped),
// so a slow sink lowers the frame rate instead of building a backlog.
class VideoOutput {
  public:
    virtual ~VideoOutput() = default;
    // Whether the output's connection can mirror the picture at all.
    virtual bool isMirroringSupported() const = 0;
    // Turns automatic mirroring off and sets mirroring as given.
    virtual void setMirrored(bool mirrored) = 0;
};

// A capture session. Configuration happens between `beginConfiguration` and
// `commitConfiguration`; every change is asked for first and skipped when refused.
class CaptureSession {
  public:
    virtual ~CaptureSession() = default;

    virtual void beginConfiguration() = 0;
    virtual void commitConfiguration() = 0;
    virtual bool canSetPreset(SessionPreset preset) const = 0;
    virtual void setPreset(SessionPreset preset) = 0;
    virtual bool canAddInput(const CaptureInput& input) const = 0;
    virtual void addInput(std::shared_ptr<CaptureInput> input) = 0;
    virtual bool canAddOutput(const VideoOutput& output) const = 0;
    virtual void addOutput(std::shared_ptr<VideoOutput> output) = 0;

    // Start and stop have finished when they return. Frames flow only while running.
    virtual bool isRunning() const = 0;
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;

    // `handler` runs on any thread when a running session stops by itself: its device went
    // away or its stream broke. Set before the session first starts. Sessions that never
    // stop by themselves ignore it.
    virtual void setInterruptionHandler(std::function<void()> handler) { (void)handler; }
};

// An observation that lasts as long as the caller keeps this token.
using CaptureObservation = std::shared_ptr<void>;

class CaptureSystem {
  public:
    virtual ~CaptureSystem() = default;

    // Never throws: a system that cannot tell answers as it best knows.
    virtual CameraAuthorization authorizationStatus() const noexcept = 0;
    // Asks the user for camera access. `completion` gets the answer once, on any thread; a
    // user who refused before gets a refusal at once.
    virtual void requestAccess(std::function<void(bool granted)> completion) = 0;

    // Video devices of the three kinds, in the platform's discovery order.
    virtual std::vector<CaptureDevice> devices() const = 0;
    virtual CaptureInputResult openInput(const CaptureDevice& device) = 0;

    virtual std::unique_ptr<CaptureSession> makeSession() = 0;
    // An output that delivers frames to `sink` on `queue`, one at a time.
    virtual std::shared_ptr<VideoOutput> makeVideoOutput(std::shared_ptr<Queue> queue,
                                                         FrameSink sink) = 0;

    // `changed` runs on any thread after cameras came or went or access to them changed, for
    // as long as the returned token lives. Systems whose devices never change return null.
    [[nodiscard]] virtual CaptureObservation observeDevices(std::function<void()> changed) {
        (void)changed;
        return nullptr;
    }
};

}  // namespace ojovela
