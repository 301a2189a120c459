#pragma once

#include <filesystem>
#include <memory>

#include "unlock/input/TrackpadPort.h"

namespace ojovela::linux_platform {

// Touch frames of every touchpad under `devices` (multitouch pointer devices, not touch
// screens) that this user may read, through libevdev, delivered on a thread of its own. With
// no readable touchpad the trackpad is unavailable. Devices plugged in later are not seen.
class EvdevTrackpad final : public TrackpadPort {
  public:
    explicit EvdevTrackpad(std::filesystem::path devices = "/dev/input");
    ~EvdevTrackpad() override;
    EvdevTrackpad(const EvdevTrackpad&) = delete;
    EvdevTrackpad& operator=(const EvdevTrackpad&) = delete;

    StartResult start(FrameHandler onFrame) noexcept override;
    void stop() noexcept override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ojovela::linux_platform
