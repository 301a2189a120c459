#pragma once

#include <utility>

#include "base/Signal.h"

namespace ojovela {

// How a window should animate a model change. Models keep it as data beside the value; a
// window that ignores it shows the same states, only without motion.
struct AnimationHint {
    enum class Kind { none, easeInOut, easeOut, spring };
    Kind kind = Kind::none;
    double duration = 0;  // seconds, for the eased kinds
    double response = 0;  // seconds, for springs
    double damping = 0;   // damping fraction, for springs

    static constexpr AnimationHint none() { return {}; }
    static constexpr AnimationHint easeInOut(double duration) {
        return {Kind::easeInOut, duration, 0, 0};
    }
    static constexpr AnimationHint easeOut(double duration) {
        return {Kind::easeOut, duration, 0, 0};
    }
    static constexpr AnimationHint spring(double response, double damping) {
        return {Kind::spring, 0, response, damping};
    }
    constexpr bool operator==(const AnimationHint&) const = default;
};

// An observable model field whose every assignment carries the animation it should show with.
// Main thread only.
template <class T>
class Animated {
  public:
    Animated() = default;
    explicit Animated(T initial) : value_(std::move(initial)) {}

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    // The hint of the latest assignment.
    const AnimationHint& animation() const { return animation_; }

    void set(T value, AnimationHint animation = AnimationHint::none()) {
        value_ = std::move(value);
        animation_ = animation;
        changed.emit(value_, animation_);
    }

    Signal<T, AnimationHint> changed;

  private:
    T value_{};
    AnimationHint animation_;
};

}  // namespace ojovela
