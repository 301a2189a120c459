#pragma once

#include <optional>

#include "face/Geometry.h"
#include "store/FacePrint.h"

namespace ojovela {

// One analysed frame.
struct FaceSample {
    // The chosen face as the detector reports it: normalised, origin at the lower left.
    Rect box;
    // How far the nose lies right of the eye midpoint, in eye distances.
    double turn = 0;
    // The nose's drop below the eye line over the mouth's drop below it.
    double tilt = 0;
    // Radians; 0 when the detector gives none.
    double yaw = 0;
    double pitch = 0;
    // Mean height-to-width ratio of the two eye outlines; falls towards 0 as the eyes close.
    double eyeOpenness = 0;
    // Angle of the eye line against the picture's horizontal, in radians (−π/2 to π/2).
    double roll = 0;
    // The mouth's drop below the eye line, in eye distances: a blink leaves it alone, a photo
    // tilted away from the camera shrinks it together with the eyes.
    double faceHeight = 0;
    // Faces the detector found in the frame, the chosen one included.
    int faces = 1;
    std::optional<FacePrint> print;
};

}  // namespace ojovela
