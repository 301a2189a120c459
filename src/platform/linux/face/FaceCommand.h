#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/face/DlibFaceEngine.h"

namespace ojovela::linux_platform {

// The `ojovela-face` command line, through the same analyzer and engine as the application:
//   ojovela-face analyze IMAGE...   one JSON line per usable face: file, box, turn, tilt, yaw,
//                                   pitch, eyeOpenness, print (null without the model)
//   ojovela-face info               the models, the match profile and the match threshold
// Images are analysed at their own size. Returns the exit status: 0, 1 when an image could not
// be read, 2 for a wrong command line.
int runFaceCommand(const std::vector<std::string>& arguments, const FaceModels& models,
                   std::ostream& out, std::ostream& err);

}  // namespace ojovela::linux_platform
