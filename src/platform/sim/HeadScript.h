#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "face/FaceEngine.h"
#include "face/Geometry.h"
#include "store/FacePrint.h"

namespace ojovela::sim {

// One scripted face in a frame.
struct FacePose {
    static constexpr double restingTilt = 0.6;
    static constexpr double openEyes = 0.3;

    Rect box{0.3, 0.25, 0.4, 0.5};  // normalised, origin lower left; centred and near
    double turn = 0;                // nose offset right of the eye midpoint, in eye distances
    double tilt = restingTilt;      // nose drop over mouth drop
    double eyeOpenness = openEyes;  // eye outline height over width
    std::optional<double> yaw;      // radians, when the detector reports it
    std::optional<double> pitch;
    std::optional<FacePrint> print;  // what the print model computes for this face, if any
    bool landmarksFound = true;      // false: the detail step gives no landmarks
    bool noseFound = true;           // false: the nose region is missing
};

// Everything the face engine sees in one frame.
struct Scene {
    std::vector<FacePose> faces;  // in detector order; empty: nobody there
    bool detectionFails = false;
    bool detailFails = false;
};

// A head-pose timeline, written as a list of moves:
//
//     HeadScript().print(mine).still(0.5).circle(8).away(1)
//
// Directions are those of the enrollment ring: 0 degrees is the head tipped up, 90 the head
// turned to the user's own right (the nose moves left in the unmirrored camera picture), 180
// tipped down; `magnitude` is how far from the centre, in the ring's units (0.3 is a clear
// turn). Each move starts from
// the pose the previous one left; after the last move its final pose holds.
class HeadScript {
  public:
    using Shot = std::function<Scene(double phase)>;  // phase 0 to 1 through the move

    // Sets the pose the following moves start from (its turn, tilt, print, box, eyes...).
    HeadScript& from(FacePose pose);
    // The print the following moves carry; nullopt for none.
    HeadScript& print(std::optional<FacePrint> print);
    HeadScript& eyes(double openness);
    HeadScript& pitch(std::optional<double> radians);

    // Holds the current pose.
    HeadScript& hold(double seconds);
    // Looks straight at the camera, at rest.
    HeadScript& still(double seconds);
    // Points the head at `degrees`, `magnitude` out, and holds it.
    HeadScript& look(double degrees, double magnitude, double seconds);
    // Sweeps the head direction from `fromDegrees` to `toDegrees` (increasing) at `magnitude`.
    HeadScript& circle(double seconds, double fromDegrees = 0, double toDegrees = 360,
                       double magnitude = 0.3);
    // Nobody in front of the camera.
    HeadScript& away(double seconds);
    // The current face together with `others`, in that detector order.
    HeadScript& with(std::vector<FacePose> others, double seconds);
    // The face detector fails.
    HeadScript& failing(double seconds);
    // Any scene, possibly changing through the move.
    HeadScript& shot(double seconds, Shot shot);

    double duration() const { return total_; }
    // The scene `seconds` after the start; the last scene holds after the end.
    Scene sceneAt(double seconds) const;
    const FacePose& current() const { return pose_; }

    // Turn and tilt of a head pointing at `degrees`, `magnitude` out, from a resting tilt.
    static void aim(FacePose& pose, double degrees, double magnitude,
                    double restingTilt = FacePose::restingTilt);

  private:
    struct Move {
        double seconds;
        Shot shot;
    };
    std::vector<Move> moves_;
    double total_ = 0;
    FacePose pose_;
};

// The landmark outlines (pixels, origin lower left) that the face analyzer reads back as the
// pose's turn, tilt and eye openness.
FaceLandmarks landmarksFor(const FacePose& pose, int frameWidth, int frameHeight);

}  // namespace ojovela::sim
