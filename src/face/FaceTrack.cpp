#include "face/FaceTrack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace ojovela {

double FaceTrack::overlap(const Rect& a, const Rect& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (w <= 0 || h <= 0) return 0;
    const double shared = w * h;
    const double total = a.area() + b.area() - shared;
    return total > 0 ? shared / total : 0;
}

void FaceTrack::reset() {
    length_ = 0;
    openness_.clear();
    baseline_ = 0;
    phase_ = Phase::open;
    run_ = 0;
    openShape_.reset();
    blinkEnd_.reset();
}

bool FaceTrack::continues(const FaceSample& sample, Date time) const {
    return length_ > 0 && time - lastTime_ <= longestGap && time >= lastTime_ &&
           overlap(lastBox_, sample.box) >= minimumOverlap;
}

bool FaceTrack::keepsShape(const FaceSample& sample) const {
    if (!openShape_ || !(openShape_->faceHeight > 0)) return false;
    const double height = sample.faceHeight / openShape_->faceHeight - 1;
    const double roll = std::remainder(sample.roll - openShape_->roll, std::numbers::pi);
    return std::abs(height) <= shapeTolerance && std::abs(roll) <= rollTolerance;
}

// The value at ⌊3n/4⌋ of the sorted history: open eyes, as long as they were open in a quarter
// of the frames. A fixed-size buffer: this runs for every frame.
void FaceTrack::updateBaseline(double openness) {
    if (openness_.size() >= opennessHistory) openness_.pop_front();
    openness_.push_back(openness);
    std::array<double, opennessHistory> sorted{};
    std::copy(openness_.begin(), openness_.end(), sorted.begin());
    const auto n = openness_.size();
    const auto k = 3 * n / 4;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k),
                     sorted.begin() + static_cast<std::ptrdiff_t>(n));
    baseline_ = sorted[k];
}

void FaceTrack::add(const FaceSample& sample, Date time) {
    // Another face in view could supply the blink for the one that matches.
    if (sample.faces != 1) {
        reset();
        return;
    }
    if (!continues(sample, time)) reset();
    ++length_;
    lastBox_ = sample.box;
    lastTime_ = time;
    updateBaseline(sample.eyeOpenness);
    step(sample, time);
}

void FaceTrack::step(const FaceSample& sample, Date time) {
    if (phase_ != Phase::open && (!keepsShape(sample) || time - closedAt_ > longestBlink)) {
        phase_ = Phase::open;  // not a blink: the face moved, or the eyes stayed shut
    }
    // Within a blink the eyes are judged against their openness before it: the baseline
    // itself sinks while they stay shut.
    const double level = phase_ == Phase::open ? baseline_ : openLevel_;
    const double openness = sample.eyeOpenness;
    const bool closed = openness < closedFraction * level;
    const bool reopened = openness > reopenedFraction * level;
    switch (phase_) {
        case Phase::open:
            if (closed && keepsShape(sample)) {
                phase_ = Phase::closing;
                run_ = 1;
                closedAt_ = time;
                openLevel_ = baseline_;
            }
            break;
        case Phase::closing:
            if (closed) {
                ++run_;
            } else if (run_ >= closedFrames) {
                phase_ = Phase::reopening;
                run_ = reopened ? 1 : 0;
            } else {
                phase_ = Phase::open;  // a one-frame dip: noise
            }
            break;
        case Phase::reopening:
            if (closed) {
                phase_ = Phase::closing;
                run_ = closedFrames;
            } else if (!reopened) {
                run_ = 0;
            } else if (++run_ >= reopenedFrames) {
                phase_ = Phase::open;
                blinkEnd_ = time;
            }
            break;
    }
    if (phase_ == Phase::open && reopened) openShape_ = Shape{sample.faceHeight, sample.roll};
}

}  // namespace ojovela
