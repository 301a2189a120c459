#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "unlock/input/TrackpadPort.h"

namespace ojovela::linux_platform {

// Turns the multitouch protocol (type B: slots and tracking ids) of a touchpad into frames of
// contacts: one frame at each SYN_REPORT, with every finger on the pad in slot order,
// coordinates normalised to 0..1 and y growing towards the top edge. A hovering finger (a
// distance above 0) is reported with state 1, a touching one with state 4. Pads that track
// fewer slots than the fingers they count (BTN_TOOL_TRIPLETAP and up) get the missing fingers
// at the centre of the tracked ones.
class TouchFrameAssembler {
  public:
    struct Range {
        int minimum = 0;
        int maximum = 0;
    };

    TouchFrameAssembler(Range x, Range y, int slots);

    // One input event; true when it completed a frame, which `contacts` and `time` then hold.
    bool feed(std::uint16_t type, std::uint16_t code, std::int32_t value, double time);
    std::span<const TouchContact> contacts() const { return frame_; }
    double time() const { return frameTime_; }

  private:
    struct Slot {
        int trackingId = -1;
        int x = 0;
        int y = 0;
        int distance = 0;
    };

    void completeFrame(double time);

    Range x_;
    Range y_;
    std::vector<Slot> slots_;
    std::size_t current_ = 0;
    int toolFingers_ = 0;
    std::vector<TouchContact> frame_;
    double frameTime_ = 0;
};

}  // namespace ojovela::linux_platform
