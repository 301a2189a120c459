#pragma once

#include <string>

#include "base/Signal.h"
#include "base/Animation.h"
#include "overlay/GlyphState.h"

namespace ojovela {

// The overlay's observable state, written by the lock controller on the main thread.
class HUDModel {
  public:
    // One shake: three oscillations played while the counter rises by one, linearly.
    static constexpr Animation shakeAnimation = Animation::linear(0.55);

    Observable<GlyphState> state{GlyphState::scanning};
    Observable<double> shakes{0};
    Observable<std::string> label;
    Observable<bool> failed{false};
    Observable<bool> expanded{false};

    // The animation of the last change of `shakes`; views read it when `shakes` changes.
    Animation shakesAnimation() const { return shakesAnimation_; }

    // Marks a failed attempt: failure glyph, `failed` set and one more shake, animated.
    void fail() {
        state = GlyphState::failure;
        failed = true;
        shakesAnimation_ = shakeAnimation;
        shakes = shakes.get() + 1;
        shakesAnimation_ = Animation::none();
    }

  private:
    Animation shakesAnimation_;
};

}  // namespace ojovela
