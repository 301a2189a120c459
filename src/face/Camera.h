#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "face/CaptureSystem.h"
#include "face/Frame.h"

namespace ojovela {

// One owner's camera: a stream opened once and started or stopped on request from any
// thread. Frames, opening, start and stop all run on the camera's own serial queue, which
// follows the owner's latest wish.
//
// A stream whose device went away or broke is restarted once; failing that, it is dropped and
// a device is picked and opened afresh. While the owner
// still wants frames, cameras coming or going bring it up again without a new `start`.
class Camera {
  public:
    Camera(Dispatcher& dispatcher, Log& log, CaptureSystem& capture);
    // Releases the stream on the camera queue (stopping it if it still runs); frames still
    // in flight are dropped.
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Any thread; both return at once and leave the work to the camera queue.
    void start();
    void stop();

    // Called on the camera queue for every frame that carries a picture. The assignment itself
    // happens on the camera queue, in order with `start`.
    void setOnFrame(FrameSink onFrame);
    // A second consumer for a live picture, called on the camera queue just before
    // `onFrame`. It must return at once: the camera queue is the frames' bottleneck.
    void setPreviewSink(FrameSink preview);

    // The camera's serial queue, "brasquel.ojovela.camera".
    Queue& queue() const;
    // The device named `chosen` (by name or unique id) when the user picked one, else the first
    // built-in camera, external one, other colour camera or, without any, infrared camera;
    // never a virtual device unless picked by name.
    static std::optional<CaptureDevice> pickDevice(const std::vector<CaptureDevice>& devices,
                                                   const std::string& chosen = {});

    // Any thread. The device the user picked by name (empty: automatic); a different choice
    // takes effect at the next `start`, on a freshly opened stream.
    void choose(std::string name);

  private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace ojovela
