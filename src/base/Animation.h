#pragma once

#include <utility>

#include "base/Signal.h"

namespace ojovela {

// How a view should animate a model change. Models carry it as data beside the value; a view
// that ignores it shows the same states, only without motion.
struct Animation {
    enum class Kind { none, linear, easeIn, easeOut, easeInOut, spring };
    Kind kind = Kind::none;
    double duration = 0;  // seconds, for the timed kinds
    double response = 0;  // seconds, for springs
    double damping = 0;   // damping fraction, for springs
    double delay = 0;     // seconds before the motion starts

    static constexpr Animation none() { return {}; }
    static constexpr Animation linear(double duration) { return {Kind::linear, duration, 0, 0, 0}; }
    static constexpr Animation easeIn(double duration) { return {Kind::easeIn, duration, 0, 0, 0}; }
    static constexpr Animation easeOut(double duration) {
        return {Kind::easeOut, duration, 0, 0, 0};
    }
    static constexpr Animation easeInOut(double duration) {
        return {Kind::easeInOut, duration, 0, 0, 0};
    }
    static constexpr Animation spring(double response, double damping) {
        return {Kind::spring, 0, response, damping, 0};
    }
    // The same motion, started `seconds` later.
    constexpr Animation delayed(double seconds) const {
        Animation copy = *this;
        copy.delay = seconds;
        return copy;
    }
    constexpr bool operator==(const Animation&) const = default;
};

// An observable model value: every assignment notifies the views that show it, with the
// animation it should be shown with. Main thread only, like the models that own it.
template <class T>
class Animated {
  public:
    Animated() = default;
    explicit Animated(T initial) : value_(std::move(initial)) {}

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    // The animation of the latest assignment.
    const Animation& animation() const { return animation_; }

    void set(T value, Animation animation = Animation::none()) {
        value_ = std::move(value);
        animation_ = animation;
        changed.emit(value_, animation_);
    }
    // An assignment without motion.
    Animated& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    Signal<T, Animation> changed;

  private:
    T value_{};
    Animation animation_;
};

}  // namespace ojovela
