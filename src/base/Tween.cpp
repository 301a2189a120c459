/*
 * Turns an animation and a time into a position between two numbers. `Tween::set` records where
 * the motion starts, its target, start time and length; `value` then scales the common progress
 * function by the distance. Springs are computed by Spring, the other moving kinds by a straight
 * line or a timing curve.
 */
#include "base/Tween.h"

#include <algorithm>
#include <cmath>

#include "base/Spring.h"

namespace ojovela {

namespace {

// A CSS-style cubic Bézier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1): solves
// x(s) = t for s by Newton's method with a bisection fallback, then returns y(s).
double cubicTiming(double x1, double y1, double x2, double y2, double t) {
    // One coordinate of the curve, with a and b its two control values; the fixed ends 0 and 1
    // leave only the s³ term.
    auto bez = [](double a, double b, double s) {
        const double r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    auto slope = [](double a, double b, double s) {
        const double r = 1 - s;
        return 3 * r * r * a + 6 * r * s * (b - a) + 3 * s * s * (1 - b);
    };
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double d = slope(x1, x2, s);
        // Dividing by a slope this flat would throw the step far off; the bisection below takes
        // over if s is not yet good enough.
        if (std::abs(d) < 1e-9) break;
        s = std::clamp(s - (bez(x1, x2, s) - t) / d, 0.0, 1.0);
    }
    if (std::abs(bez(x1, x2, s) - t) > 1e-7) {
        double lo = 0, hi = 1;
        // x rises with s on the curves used here, so each comparison tells which half holds the
        // solution.
        for (int i = 0; i < 60; ++i) {
            s = (lo + hi) / 2;
            (bez(x1, x2, s) < t ? lo : hi) = s;
        }
    }
    return bez(y1, y2, s);
}

double timedProgress(const Animation& a, double t) {
    if (a.duration <= 0 || t >= a.duration) return 1;
    const double x = t / a.duration;
    switch (a.kind) {
        case Animation::Kind::linear:
            return x;
        case Animation::Kind::easeIn:
            return cubicTiming(0.42, 0, 1, 1, x);
        case Animation::Kind::easeOut:
            return cubicTiming(0, 0, 0.58, 1, x);
        case Animation::Kind::easeInOut:
            // The curve is symmetric: x = 0.5 gives s = 0.5 and a progress of 0.5.
            return cubicTiming(0.42, 0, 0.58, 1, x);
        default:
            return 1;
    }
}

// `length` is the animation's, known to the caller (a spring's costs a search).
double progress(const Animation& a, double elapsed, double initialVelocity, double length) {
    // A spring is cut to exactly 1 at its settling time, dropping the remaining wobble.
    if (a.kind == Animation::Kind::none || elapsed >= length) return 1;
    const double t = elapsed - a.delay;
    if (t <= 0) return 0;
    if (a.kind == Animation::Kind::spring) {
        return Spring(a.response, a.damping, initialVelocity).value(t);
    }
    return timedProgress(a, t);
}

double lengthOf(const Animation& a, double initialVelocity) {
    switch (a.kind) {
        case Animation::Kind::none:
            return 0;
        case Animation::Kind::spring:
            return a.delay + Spring(a.response, a.damping, initialVelocity).settlingTime(1e-3);
        default:
            return a.delay + a.duration;
    }
}

}  // namespace

double animationProgress(const Animation& animation, double elapsed) {
    return progress(animation, elapsed, 0, animationLength(animation));
}

double animationLength(const Animation& animation) {
    return lengthOf(animation, 0);
}

void Tween::set(double target, const Animation& animation, double now) {
    // Position and speed are read before any field changes, as both come from the motion being
    // replaced.
    const double current = value(now);
    const double speed = animation.kind == Animation::Kind::spring ? velocity(now) : 0;
    from_ = current;
    to_ = target;
    start_ = now;
    animation_ = animation;
    // Converts units per second to fractions of the new way: at 4, moving at 20, a new target of
    // 14 gives 20 / 10 = 2, and a target of 0 gives −5, moving away from it. With no distance left
    // there is nothing to divide by.
    initialVelocity_ = target != current ? speed / (target - current) : 0;
    length_ = lengthOf(animation, initialVelocity_);
}

double Tween::value(double now) const {
    if (animation_.kind == Animation::Kind::none) return to_;
    return from_ + (to_ - from_) * progress(animation_, now - start_, initialVelocity_, length_);
}

bool Tween::animating(double now) const {
    return animation_.kind != Animation::Kind::none && now - start_ < length_;
}

double Tween::velocity(double now) const {
    if (!animating(now)) return 0;
    constexpr double h = 1e-4;
    // A central difference in units per second, which works the same for curves and springs.
    return (value(now + h) - value(now - h)) / (2 * h);
}

}  // namespace ojovela
