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
// the devices: `start` calls them on the caller's thread. `observeDevices` is called when a
// camera is created; every other call (the streams' included) is made on that camera's serial
// queue.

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

enum class SessionPreset { hd1280x720, high };

using FrameSink = std::function<void(const Frame&)>;

// An opened device streaming BGRA frames to its sink, on the queue it was opened for. It never
// queues frames: while a delivery is pending or running, newer pictures are discarded (late
// frames are dropped), so a slow sink lowers the frame rate instead of building a backlog.
// Destroying it stops it.
class CameraStream {
  public:
    virtual ~CameraStream() = default;

    // Start and stop have finished when they return. Frames flow only while running.
    virtual bool isRunning() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

    // `handler` runs on any thread when a running stream stops by itself: its device went
    // away or broke. Set before the stream first starts. Streams that never stop by
    // themselves ignore it.
    virtual void setInterruptionHandler(std::function<void()> handler) { (void)handler; }
};

// Either a stream, not yet started, or the reason the device could not be opened.
struct CameraOpening {
    std::unique_ptr<CameraStream> stream;  // null on failure
    std::string errorDescription;          // localized, for the log, when `stream` is null
};

// How a stream is to deliver its pictures.
struct StreamSettings {
    // The size wanted; a device that cannot give it streams its high-quality size instead.
    SessionPreset preset = SessionPreset::hd1280x720;
    // Mirroring, where the device can set it; left as the device has it elsewhere.
    bool mirrored = false;
    std::shared_ptr<Queue> queue;  // where the sink runs
    FrameSink sink;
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
    // Opens `device` for a stream delivering frames as `settings` ask.
    virtual CameraOpening open(const CaptureDevice& device, StreamSettings settings) = 0;

    // `changed` runs on any thread after cameras came or went or access to them changed, for
    // as long as the returned token lives. Systems whose devices never change return null.
    [[nodiscard]] virtual CaptureObservation observeDevices(std::function<void()> changed) {
        (void)changed;
        return nullptr;
    }
};

}  // namespace ojovela
