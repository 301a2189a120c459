#pragma once

#include <optional>
#include <vector>

#include "face/Frame.h"
#include "face/Geometry.h"
#include "store/FacePrint.h"
#include "store/MatchProfile.h"

namespace ojovela {

// One face found in a frame.
struct FaceObservation {
    // Normalised to the frame (0 to 1), origin at the lower left of the unmirrored picture.
    Rect boundingBox;
    // Radians, when the detector estimates them.
    std::optional<double> yaw;
    std::optional<double> pitch;
};

// Outlines of one face, in pixels of the frame, origin at the lower left. A region the
// detector did not find is absent.
struct FaceLandmarks {
    std::optional<std::vector<Point>> leftEye;
    std::optional<std::vector<Point>> rightEye;
    std::optional<std::vector<Point>> nose;
    std::optional<std::vector<Point>> outerLips;
};

// What the detail step found for one face.
struct FaceDetails {
    std::optional<FaceLandmarks> landmarks;  // absent when the detector gave no result
    // Present only when a print was asked for and the print model produced one; absent (the
    // rest still stands) when the model is missing or its output was unusable.
    std::optional<FacePrint> print;
};

// The platform's face detection, landmark and face-print models. Calls come from the camera
// queues of several owners, possibly at the same time; an engine guards its own state.
class FaceEngine {
  public:
    virtual ~FaceEngine() = default;

    // Gets ready in the background (an engine that loads its models lazily loads them now),
    // so that the first frame of a scan does not wait for it. Any thread; cheap to repeat.
    virtual void prepare() {}

    // Face step: every face in the frame, in the detector's order; nullopt when it failed.
    virtual std::optional<std::vector<FaceObservation>> detectFaces(const Frame& frame) = 0;
    // Detail step, one call for the chosen face: its landmarks and, when `wantPrint`, its print.
    // nullopt when it failed.
    virtual std::optional<FaceDetails> describeFace(const Frame& frame, const FaceObservation& face,
                                                    bool wantPrint) = 0;
    // The distance constants tuned for this engine's prints. A store that keeps its prints
    // must judge them with these, never with another model's.
    virtual MatchProfile matchProfile() const = 0;
};

}  // namespace ojovela
