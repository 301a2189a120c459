#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace ojovela {

// One contact of a multitouch frame.
struct TouchContact {
    std::int32_t state = 0;  // 3 (touching) and 4 (pressed) count as a finger on the surface
    float x = 0;             // normalised, 0 to 1
    float y = 0;             // normalised, 0 to 1, growing towards the top edge
};

// Raw multitouch frames from every trackpad.
class TrackpadPort {
  public:
    // Called on the adapter's own thread for every frame: the contacts in device order and
    // the frame's time stamp in seconds (a monotonic clock of the device).
    using FrameHandler = std::function<void(std::span<const TouchContact> contacts, double time)>;

    struct StartResult {
        enum class Status {
            unavailable,   // no multitouch service or one of its entry points is missing
            noDeviceList,  // the service gave no device list
            listening,     // `devices` devices deliver frames (may be 0)
        };
        Status status = Status::unavailable;
        int devices = 0;
    };

    virtual ~TrackpadPort() = default;
    // Registers `onFrame` on every device and starts them. Called once. Whatever goes wrong
    // is an answer (unavailable), never an exception.
    virtual StartResult start(FrameHandler onFrame) noexcept = 0;
    // Stops delivery; when it returns no frame handler runs or will run. Safe to call whatever
    // `start` answered.
    virtual void stop() noexcept = 0;
};

}  // namespace ojovela
