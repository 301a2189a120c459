#include "unlock/input/Gestures.h"

#include <algorithm>
#include <cmath>

namespace ojovela {

bool TapRecognizer::frame(std::span<const TouchPoint> points, double time) {
    if (points.size() == 1) {
        const TouchPoint& p = points.front();
        if (spoiled_) return false;
        if (!tracking_) {
            tracking_ = true;
            startX_ = p.x;
            startY_ = p.y;
            startTime_ = time;
            movement_ = 0;
        } else {
            movement_ = std::max(movement_, std::fabs(p.x - startX_) + std::fabs(p.y - startY_));
        }
        return false;
    }
    if (points.size() >= 2) {
        // A second finger makes it something other than a tap until all fingers lift.
        tracking_ = false;
        spoiled_ = true;
        movement_ = 1;
        return false;
    }
    const bool tapped = tracking_ && time - startTime_ < maxDuration && movement_ < maxMovement;
    tracking_ = false;
    spoiled_ = false;
    return tapped;
}

bool SwipeRecognizer::frame(std::span<const TouchPoint> points, double time) {
    if (points.size() != 3) {
        tracking_ = false;
        return false;
    }
    const float height = (points[0].y + points[1].y + points[2].y) / 3.0f;
    if (!tracking_) {
        tracking_ = true;
        fired_ = false;
        startHeight_ = height;
        startTime_ = time;
        return false;
    }
    if (!fired_ && height - startHeight_ > minRise && time - startTime_ < maxDuration) {
        fired_ = true;
        return true;
    }
    return false;
}

}  // namespace ojovela
