#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "base/Clock.h"
#include "base/Log.h"
#include "face/FaceEngine.h"
#include "face/FaceSample.h"
#include "face/Frame.h"

namespace ojovela {

// Turns one frame into a `FaceSample`. Stateless apart from the shared timing; runs on its
// owner's camera queue and may run on several queues at once.
class FaceAnalyzer {
  public:
    // Average analysis time, reported to the log every 30 counted frames. One instance is
    // shared by every analyzer in the process; analyzers on different queues report into it.
    class Timing {
      public:
        static constexpr int framesPerReport = 30;

        explicit Timing(Log& log) : log_(log) {}
        // Adds one frame's seconds when `counted` (the frame was analysed with a print).
        void record(bool counted, double detectSeconds, double restSeconds);

      private:
        Log& log_;
        std::mutex lock_;  // guards the three counters
        int n_ = 0;
        double detect_ = 0;
        double rest_ = 0;
    };

    // A face no wider than this fraction of the frame is too far away.
    static constexpr double minimumFaceWidth = 0.08;

    FaceAnalyzer(FaceEngine& engine, Timing& timing, const Clock& clock)
        : engine_(engine), timing_(timing), clock_(clock) {}

    // The sample of the widest face, or nothing when there is no usable face. The print is
    // computed only when `wantPrint`.
    std::optional<FaceSample> analyze(const Frame& frame, bool wantPrint) const;

    // The pose and eye measures of a face's four landmark regions (pixels).
    struct Measures {
        double turn = 0;
        double tilt = 0;
        double eyeOpenness = 0;
        double roll = 0;
        double faceHeight = 0;
    };
    static Measures measure(const std::vector<Point>& leftEye, const std::vector<Point>& rightEye,
                            const std::vector<Point>& nose, const std::vector<Point>& outerLips);
    // Mean of the points; (0, 0) for none.
    static Point centroid(const std::vector<Point>& points);
    // Height over width of the points' extent; 0 when they have no width.
    static double heightToWidth(const std::vector<Point>& points);

  private:
    FaceEngine& engine_;
    Timing& timing_;
    const Clock& clock_;
};

}  // namespace ojovela
