#pragma once

#include <array>
#include <optional>

namespace ojovela::linux_platform {

// Head rotation relative to the line of sight from the face to the camera, in radians (a face
// that looks straight at the camera has 0 and 0 wherever it is in the picture). `yaw` is positive
// when the face turns so that the nose moves right in the camera image; `pitch` is positive when
// the face tilts up (the nose moves up in the image).
struct HeadAngles {
    double yaw = 0;
    double pitch = 0;
};

// Image points (pixels, origin top left) of the 68-point scheme the fit uses: nose tip (30),
// chin (8), outer eye corners (36, 45) and mouth corners (48, 54).
struct PoseLandmarks {
    std::array<double, 2> noseTip, chin, leftEyeCorner, rightEyeCorner, leftMouth, rightMouth;
};

// Fits a generic 3-D face to the landmarks (perspective-n-point, focal length taken as the
// image width, principal point at the centre). nullopt when the fit fails.
std::optional<HeadAngles> estimateHeadPose(const PoseLandmarks& points, double imageWidth,
                                           double imageHeight);

}  // namespace ojovela::linux_platform
