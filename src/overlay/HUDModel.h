#pragma once

#include <string>

#include "base/Animation.h"
#include "overlay/GlyphState.h"

namespace ojovela {

// The overlay's observable state, written by the lock controller on the main thread.
class HUDModel {
  public:
    // One shake: three oscillations played while the counter rises by one, linearly.
    static constexpr Animation shakeAnimation = Animation::linear(0.55);

    Animated<GlyphState> state{GlyphState::scanning};
    Animated<double> shakes{0};
    Animated<std::string> label;
    Animated<bool> failed{false};
    Animated<bool> expanded{false};

    // Marks a failed attempt: failure glyph, `failed` set and one more shake, animated.
    void fail() {
        state = GlyphState::failure;
        failed = true;
        shakes.set(shakes.get() + 1, shakeAnimation);
    }
};

}  // namespace ojovela
