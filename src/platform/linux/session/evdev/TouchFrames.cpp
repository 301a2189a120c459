#include "platform/linux/session/evdev/TouchFrames.h"

#include <linux/input-event-codes.h>

#include <algorithm>

namespace ojovela::linux_platform {

namespace {

constexpr std::int32_t hovering = 1;
constexpr std::int32_t touching = 4;

float normalised(int value, TouchFrameAssembler::Range range) {
    if (range.maximum <= range.minimum) return 0;
    const float v = static_cast<float>(value - range.minimum) /
                    static_cast<float>(range.maximum - range.minimum);
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

TouchFrameAssembler::TouchFrameAssembler(Range x, Range y, int slots)
    : x_(x), y_(y), slots_(static_cast<std::size_t>(std::max(slots, 1))) {
    frame_.reserve(slots_.size() + 5);
}

bool TouchFrameAssembler::feed(std::uint16_t type, std::uint16_t code, std::int32_t value,
                               double time) {
    switch (type) {
        case EV_ABS:
            switch (code) {
                case ABS_MT_SLOT:
                    if (value >= 0 && static_cast<std::size_t>(value) < slots_.size()) {
                        current_ = static_cast<std::size_t>(value);
                    }
                    break;
                case ABS_MT_TRACKING_ID:
                    slots_[current_].trackingId = value;
                    if (value < 0) slots_[current_].distance = 0;
                    break;
                case ABS_MT_POSITION_X:
                    slots_[current_].x = value;
                    break;
                case ABS_MT_POSITION_Y:
                    slots_[current_].y = value;
                    break;
                case ABS_MT_DISTANCE:
                    slots_[current_].distance = value;
                    break;
                default:
                    break;
            }
            return false;
        case EV_KEY: {
            int fingers = 0;
            switch (code) {
                case BTN_TOOL_FINGER:
                    fingers = 1;
                    break;
                case BTN_TOOL_DOUBLETAP:
                    fingers = 2;
                    break;
                case BTN_TOOL_TRIPLETAP:
                    fingers = 3;
                    break;
                case BTN_TOOL_QUADTAP:
                    fingers = 4;
                    break;
                case BTN_TOOL_QUINTTAP:
                    fingers = 5;
                    break;
                default:
                    return false;
            }
            if (value != 0) {
                toolFingers_ = fingers;
            } else if (toolFingers_ == fingers) {
                toolFingers_ = 0;
            }
            return false;
        }
        case EV_SYN:
            if (code != SYN_REPORT) return false;
            completeFrame(time);
            return true;
        default:
            return false;
    }
}

void TouchFrameAssembler::completeFrame(double time) {
    frame_.clear();
    frameTime_ = time;
    float sumX = 0, sumY = 0;
    int onPad = 0;
    for (const Slot& slot : slots_) {
        if (slot.trackingId < 0) continue;
        TouchContact contact;
        contact.state = slot.distance > 0 ? hovering : touching;
        contact.x = normalised(slot.x, x_);
        contact.y = 1.0f - normalised(slot.y, y_);
        frame_.push_back(contact);
        if (contact.state == touching) {
            sumX += contact.x;
            sumY += contact.y;
            ++onPad;
        }
    }
    for (int extra = onPad; onPad > 0 && extra < toolFingers_; ++extra) {
        frame_.push_back(
            {touching, sumX / static_cast<float>(onPad), sumY / static_cast<float>(onPad)});
    }
}

}  // namespace ojovela::linux_platform
