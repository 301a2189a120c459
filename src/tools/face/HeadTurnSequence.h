#pragma once

#include <optional>
#include <string>
#include <vector>

#include "face/FaceEngine.h"
#include "face/Frame.h"

namespace ojovela::linux_platform {

// A head turn made from one still photo, for exercising enrollment without a recording of a
// person: the face is taken as a rounded surface with a nose ridge in front of it, that surface
// is rotated and projected, and the photo is warped to match. The features move against each
// other as on a turning head (the nose swings past the eyes), but nothing hidden becomes
// visible: the far cheek is squeezed rather than occluded, the ears and the hair stay flat, and
// the light does not change. The background outside the head does not move.
class HeadTurnRenderer {
  public:
    // Scene size of the sequences: the file camera scales it to cover 1280 × 720.
    static constexpr int sceneWidth = 640;
    static constexpr int sceneHeight = 360;

    // A scene from `photo` around the face at index `face` (faces counted left to right),
    // its width about a third of the scene's. nullopt with `error` set when the engine finds no
    // such face or no landmarks for it.
    static std::optional<HeadTurnRenderer> fromPhoto(FaceEngine& engine, const Frame& photo,
                                                     int face, std::string& error);

    // A face in a photo seldom looks straight at the camera. Finds, through the engine, the
    // extra yaw after which the rendered head looks straight (the nose between the eyes, as the
    // analyzer measures it) and adds it to every render. False when the face gets lost.
    bool straighten(FaceEngine& engine);
    double yawOffset() const { return yawOffset_; }

    // The scene with the head turned: `yaw` degrees so that the nose moves right in the
    // picture, `pitch` degrees so that it moves up.
    // `gain` scales the colours, as another light would.
    Frame render(double yaw, double pitch, double gain = 1) const;
    const Frame& scene() const { return scene_; }

  private:
    HeadTurnRenderer(Frame scene, const FaceLandmarks& landmarks);

    Frame scene_;
    // Pixels, origin top left.
    Point centre_, nasion_, noseTip_;
    double halfWidth_ = 0, halfHeight_ = 0;
    double yawOffset_ = 0;
};

// The head's direction in one frame of a sequence, in degrees.
struct HeadDirection {
    double yaw = 0;
    double pitch = 0;
};

// A user's enrollment: `still` frames looking straight, then one circle of `perCircle` frames
// (starting up, then turning towards the picture's right), repeated `circles` times. The yaw
// goes to ±`yaw` and the pitch to ±`pitch`.
std::vector<HeadDirection> circlePlan(int still, int perCircle, int circles, double yaw,
                                      double pitch);

}  // namespace ojovela::linux_platform
