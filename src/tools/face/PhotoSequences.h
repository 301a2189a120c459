#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "face/FaceEngine.h"
#include "face/Frame.h"

namespace ojovela::linux_platform {

// Camera pictures for judging liveness without a person: a printed photo held up to the camera
// and moved about, and a still face whose eyes are made to close. They are made with OpenCV
// from one picture; none of them is a real recording.

// One face of a photo, cropped and scaled as a camera sees a face from about half a metre:
// 1280 × 720, the face about a third of the width, with its landmarks.
struct PhotoFace {
    Frame scene;
    FaceLandmarks landmarks;
};
// The face at `index` (counted left to right) of `photo`; nullopt with `error` set when the
// engine does not find it.
std::optional<PhotoFace> photoFace(FaceEngine& engine, const Frame& photo, int index,
                                   std::string& error);

// A blink starting at frame `start`: half shut, shut for three frames, half shut.
double blinkLid(int index, int start);
// The face's frame `index` of a sequence that blinks at `start`.
Frame blinkingFace(const PhotoFace& face, int index, int start);

// How a flat photo sits in front of the camera, relative to where it was taken.
struct PhotoPose {
    double tilt = 0;   // degrees about the horizontal axis; the top goes away from the camera
    double swing = 0;  // degrees about the vertical axis
    double roll = 0;   // degrees in the picture's plane
    double dx = 0;     // pixels
    double dy = 0;
    double scale = 1;
};

// The picture as a flat photo in `pose` seen by a camera with a normal lens; what the photo
// no longer covers is grey.
Frame posePhoto(const Frame& picture, const PhotoPose& pose);

// The face's eyes closed by `amount` (0 open, 1 shut): each eye's lids are drawn together
// towards its middle line, the skin around them stretching to follow. The landmarks are the
// engine's, in pixels with the origin at the lower left.
Frame closeEyes(const Frame& picture, const FaceLandmarks& face, double amount);

// Sensor noise of standard deviation `sigma` (levels of 255), then JPEG compression at
// `quality` (0 leaves the picture uncompressed). The same seed gives the same picture.
Frame degrade(const Frame& picture, double sigma, int quality, std::uint32_t seed);

// `inset` scaled by `scale` and laid over `picture` with its top left corner at (x, y) in
// pixels from the top left.
Frame overlay(const Frame& picture, const Frame& inset, double scale, int x, int y);

// A named sequence of camera pictures, made on demand by frame index.
struct PhotoSequence {
    std::string name;
    std::function<Frame(int index)> picture;
};
inline constexpr int sequenceBlinkStart = 18;

// The owner's photo held up to the camera in the ways an attacker would: still, through strong
// noise and compression, shaken by the hand, tipped away and back, swung, turned in its
// plane, panned, brought nearer, and beside `other`'s live face, which blinks.
std::vector<PhotoSequence> photoAttacks(const PhotoFace& owner, const PhotoFace& other);
// The owner blinking at `sequenceBlinkStart`: still, through noise and compression, moving.
std::vector<PhotoSequence> ownerBlinks(const PhotoFace& owner);

}  // namespace ojovela::linux_platform
