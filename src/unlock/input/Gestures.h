#pragma once

#include <span>

namespace ojovela {

// Finger positions of one multitouch frame that touch the surface.
struct TouchPoint {
    float x = 0;
    float y = 0;
};

// A short one-finger touch lifted without moving: shorter than 0.6 s, moving less than 0.03
// (sum of the x and y distances from where it began, in normalised units). A second finger at
// any moment spoils the touch until every finger has lifted, so the end of a two-finger scroll
// is no tap.
class TapRecognizer {
  public:
    static constexpr double maxDuration = 0.6;
    static constexpr float maxMovement = 0.03f;

    // Returns true when the frame completes a tap.
    bool frame(std::span<const TouchPoint> points, double time);

  private:
    bool tracking_ = false;
    bool spoiled_ = false;
    float startX_ = 0;
    float startY_ = 0;
    double startTime_ = 0;
    float movement_ = 0;
};

// Three fingers whose mean height rises by more than 0.18 within 1.2 s of touching down; fires
// once until the number of fingers changes.
class SwipeRecognizer {
  public:
    static constexpr float minRise = 0.18f;
    static constexpr double maxDuration = 1.2;

    // Returns true when the frame completes a swipe up.
    bool frame(std::span<const TouchPoint> points, double time);

  private:
    bool tracking_ = false;
    bool fired_ = false;
    float startHeight_ = 0;
    double startTime_ = 0;
};

}  // namespace ojovela
