#pragma once

#include <atomic>
#include <memory>

#include "base/Dispatch.h"
#include "face/CaptureSystem.h"

namespace ojovela::linux_platform {

// A video output for capture threads: hands each frame to the sink on the camera queue, one at
// a time. A frame offered while the previous one is still queued or running is dropped, so a
// slow sink lowers the frame rate instead of building a backlog. Frames are never mirrored.
class FrameOutput final {
  public:
    FrameOutput(std::shared_ptr<Queue> queue, FrameSink sink);

    // Any thread. True when the sink would take a frame now; lets the producer skip the work of
    // converting a picture that would be dropped.
    bool ready() const;
    // Any thread. False when the frame was dropped.
    bool offer(Frame frame);

  private:
    struct State {
        std::shared_ptr<Queue> queue;
        FrameSink sink;
        std::atomic<bool> busy{false};
    };
    std::shared_ptr<State> state_;
};

}  // namespace ojovela::linux_platform
