#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "face/CaptureSystem.h"
#include "platform/linux/face/V4l2Capture.h"

namespace ojovela::linux_platform {

// The application's camera layer: the V4L2 devices, always. Nothing in the user's files can
// put pictures in front of the lock screen's scan; the file player is for tests, demonstrations
// and tools, which ask for it on their own command line.
// `emitters`, when given, supplies the stored emitter controls at each camera start.
std::unique_ptr<CaptureSystem> makeCaptureSystem(
    Dispatcher& dispatcher, Log& log, V4l2CaptureSystem::EmitterControlSource emitters = {});

// What a tool's or demonstration's command line asked of the file player:
// "--camera-file=PATH" (a folder of images, an image or a video) and "--camera-file-rate=N"
// (frames per second, 15 when absent).
struct CameraFileFlags {
    std::optional<std::filesystem::path> source;
    double framesPerSecond = 15;
    std::string error;  // why a flag is wrong; empty when all are fine
};

// Takes the file player's flags out of `arguments` and leaves the others in order.
CameraFileFlags takeCameraFileFlags(std::vector<std::string>& arguments);

}  // namespace ojovela::linux_platform
