#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "base/Date.h"
#include "face/FaceSample.h"
#include "face/Geometry.h"

namespace ojovela {

// Follows one face from frame to frame and tells whether that very face blinked lately.
//
// A blink proves a live face only if it belongs to the face that matches: so it counts only on
// one face followed without a break (one face in view, each box overlapping the previous one,
// no long gap), and a lost face, a second face or a jump starts a new track with no blink.
// Noise and a moved photo must not pass for one: the eyes must stay closed for at least two
// frames and open again for two, within a short time, while the rest of the face keeps its
// shape (a photo tilted away shrinks the mouth's drop with the eyes; one turned in its plane
// changes the eye line's angle).
//
// Camera queue only; no locks.
class FaceTrack {
  public:
    static constexpr std::size_t opennessHistory = 15;
    static constexpr double closedFraction = 0.55;
    static constexpr double reopenedFraction = 0.8;
    static constexpr int closedFrames = 2;
    static constexpr int reopenedFrames = 2;
    // From the first closed frame to the end of the reopening.
    static constexpr double longestBlink = 1.5;
    // A blink is still worth this long after it ended (seconds).
    static constexpr double blinkWindow = 3.0;
    // Consecutive boxes of one face overlap at least this much (intersection over union).
    static constexpr double minimumOverlap = 0.4;
    // Frames of one face come at most this far apart (seconds).
    static constexpr double longestGap = 1.0;
    // How much the rest of the face may change while the eyes close: relative change of the
    // mouth's drop, and the eye line's angle in radians.
    static constexpr double shapeTolerance = 0.12;
    static constexpr double rollTolerance = 0.12;

    // One frame with a usable face, taken at `time`.
    void add(const FaceSample& sample, Date time);
    // A frame without a usable face.
    void lose() { reset(); }
    void reset();

    // The followed face blinked at most `blinkWindow` before `time`.
    bool blinked(Date time) const { return blinkEnd_ && time - *blinkEnd_ <= blinkWindow; }
    // The followed face's open-eye openness, from its recent frames.
    double baseline() const { return baseline_; }
    // Frames since the track began; 0 without a face.
    std::size_t length() const { return length_; }

    static double overlap(const Rect& a, const Rect& b);

  private:
    enum class Phase { open, closing, reopening };
    struct Shape {
        double faceHeight = 0;
        double roll = 0;
    };

    bool continues(const FaceSample& sample, Date time) const;
    bool keepsShape(const FaceSample& sample) const;
    void updateBaseline(double openness);
    void step(const FaceSample& sample, Date time);

    std::size_t length_ = 0;
    Rect lastBox_;
    Date lastTime_;
    std::deque<double> openness_;
    double baseline_ = 0;
    Phase phase_ = Phase::open;
    int run_ = 0;  // closed frames while closing, open frames while reopening
    Date closedAt_;
    double openLevel_ = 0;            // the baseline when the eyes closed
    std::optional<Shape> openShape_;  // of the latest open-eyed frame
    std::optional<Date> blinkEnd_;
};

}  // namespace ojovela
