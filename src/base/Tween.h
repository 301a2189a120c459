#pragma once

#include "base/Animation.h"

namespace ojovela {

// The fraction of its way an animation has gone `elapsed` seconds after it was started, its
// delay included: 0 before it moves, 1 once it ends (a spring may pass 1 on the way).
double animationProgress(const Animation& animation, double elapsed);
// Seconds from the start to the end of the motion, delay included; a spring ends once it has
// settled to within a thousandth.
double animationLength(const Animation& animation);

// One animated number for a view: moves from where it is to each new target with the given
// animation, on a clock the caller passes in (seconds). A spring keeps the speed it had when
// its target changes, as the desktop toolkits' springs do.
class Tween {
  public:
    explicit Tween(double value = 0) : from_(value), to_(value) {}

    void set(double target, const Animation& animation, double now);
    // Jumps to `value`, no motion.
    void reset(double value) { set(value, Animation::none(), 0); }

    double value(double now) const;
    double target() const { return to_; }
    bool animating(double now) const;

  private:
    double velocity(double now) const;

    double from_;
    double to_;
    double start_ = 0;
    double initialVelocity_ = 0;  // in fractions of the way per second
    double length_ = 0;
    Animation animation_;
};

}  // namespace ojovela
